// The scale's state as the station publishes it: what the equipment reported and how long ago the
// scale last spoke, and a notice only when a report changes what is shown.
#include "EstadoBalanca.h"

#include <gtest/gtest.h>

namespace {

TEST(EstadoBalanca, TextoConformeOsAvisosDoEquipamentoEOTempo) {
    qint64 agora = 1000;
    TEstadoBalanca estado([&] { return agora; });
    int avisos = 0;
    estado.DefineAviso([&] { ++avisos; });
    const qint64 silencio = TEstadoBalanca::SemLeituraMs;
    // Each step: what happens, how far the clock moves before it, the text then and whether the
    // overview was told at once.
    const struct {
        const char* passo;
        qint64 depois;
        std::function<void()> acao;
        QString texto;
        bool avisado;
    } passos[] = {
        {"linha sem balança", 0, [] {}, QString(), false},
        {"porta aberta", 0, [&] { estado.Conectada(); }, QStringLiteral("conectada"), true},
        {"calada desde a abertura", silencio, [] {}, QStringLiteral("sem leitura"), false},
        {"volta a pesar", 10, [&] { estado.Leitura(); }, QStringLiteral("conectada"), true},
        {"quadros seguidos", 200, [&] { estado.Leitura(); }, QStringLiteral("conectada"), false},
        {"quase calada", silencio - 1, [] {}, QStringLiteral("conectada"), false},
        {"calada", 1, [] {}, QStringLiteral("sem leitura"), false},
        {"dispositivo perdido", 0, [&] { estado.Erro(QStringLiteral("porta COM3 perdida")); },
         QStringLiteral("erro: porta COM3 perdida"), true},
        {"o mesmo erro de novo", 0, [&] { estado.Erro(QStringLiteral("porta COM3 perdida")); },
         QStringLiteral("erro: porta COM3 perdida"), false},
        {"quadro velho durante a falha", 0, [&] { estado.Leitura(); }, QStringLiteral("erro: porta COM3 perdida"), false},
        {"recuperada", 0, [&] { estado.Conectada(); }, QStringLiteral("conectada"), true},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.passo);
        const int antes = avisos;
        agora += p.depois;
        p.acao();
        EXPECT_EQ(estado.Texto(), p.texto);
        EXPECT_EQ(avisos > antes, p.avisado);
    }
    // Once the heartbeat is gone, nobody is told.
    estado.DefineAviso(nullptr);
    estado.Erro(QStringLiteral("outra"));
    EXPECT_EQ(estado.Texto(), QStringLiteral("erro: outra"));
}

} // namespace
