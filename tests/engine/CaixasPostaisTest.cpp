// The hand-over between the device handlers and the engine: latest text wins, a waiting reader is
// woken by a write or a stop, and a deadline ends the wait.
#include "CaixasPostais.h"
#include "Estacao.h"
#include "Excecoes.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(CaixasPostais, UltimoTextoPrevalece) {
    TCaixasPostais c;
    c.Escreve(TCaixa::ComPortLeitor, QStringLiteral("PACOTE1"));
    c.Escreve(TCaixa::ComPortLeitor, QStringLiteral("PACOTE2"));
    EXPECT_EQ(c.Le(TCaixa::ComPortLeitor), QStringLiteral("PACOTE2"));
    // Each mailbox is its own: the others stay empty.
    EXPECT_TRUE(c.Le(TCaixa::ComPortBalanca).isEmpty());
    EXPECT_EQ(c.Retira(TCaixa::ComPortLeitor), QStringLiteral("PACOTE2"));
    EXPECT_TRUE(c.Le(TCaixa::ComPortLeitor).isEmpty());
}

// What the equipment sends, as each device's handler stores it: bytes in the plant's Windows code
// page, a NUL kept visible inside the text, framing and padding trimmed where the mailbox trims.
TEST(CaixasPostais, TextoDoEquipamentoNaPaginaWindows) {
    struct Caso {
        const char* nome;
        std::function<void(TCaixasPostais&, const QByteArray&)> chega;
        TCaixa caixa;
        QByteArray bytes;
        QString esperado;
    } casos[] = {
        {"controlador: 0x80 é o euro, NUL visível", &TCaixasPostais::ChegaTextoControlador,
         TCaixa::ssServerAutomatizacao, QByteArray("ERRO1 \x80 a\0b \x93x\x94", 15),
         QStringLiteral("ERRO1 € a\uFFFDb “x”")},
        {"aplipack: NUL no fim é enchimento, aparado", &TCaixasPostais::ChegaTextoAplipack,
         TCaixa::ssClientAutomatizacao, QByteArray("\x02" "01AP01004;\xE7\r\0", 14),
         QStringLiteral("01AP01004;ç")},
        {"balança tcp: byte indefinido fica como controle", &TCaixasPostais::ChegaTextoBalancaTcp,
         TCaixa::ssClientBalanca, QByteArray("\x02S 012345\x81", 10), QStringLiteral("\x02S 012345\u0081")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCaixasPostais caixas;
        c.chega(caixas, c.bytes);
        EXPECT_EQ(caixas.Le(c.caixa), c.esperado);
    }
}

// A text the controller's connection handed over: in the code page, and a cut one marked as cut.
TEST(CaixasPostais, TextoDoControladorCortadoLevaAMarca) {
    TCaixasPostais c;
    c.ChegaQuadroControlador({QByteArray("ERRO1 \x80"), false});
    EXPECT_EQ(c.Le(TCaixa::ssServerAutomatizacao), QStringLiteral("ERRO1 €"));
    c.ChegaQuadroControlador({QByteArray("AAAA"), true});
    EXPECT_EQ(c.Le(TCaixa::ssServerAutomatizacao), QStringLiteral("AAAA\u2026"));
}

TEST(CaixasPostais, NomesDosCampos) {
    const std::pair<TCaixa, const char*> casos[] = {
        {TCaixa::ComPortLeitor, "vRetornoComPortLeitor"},
        {TCaixa::ComPortBalanca, "vRetornoComPortBalanca"},
        {TCaixa::ssClientBalanca, "vRetornossClientBalanca"},
        {TCaixa::ssClientAutomatizacao, "vRetornossClientAutomatizacao"},
        {TCaixa::ssServerAutomatizacao, "vRetornossServerAutomatizacao"},
        {TCaixa::ControleValor, "vControleValor"},
    };
    for (const auto& [caixa, nome] : casos)
        EXPECT_EQ(NomeCaixa(caixa), QString::fromLatin1(nome));
}

TEST(CaixasPostais, EscritaDeOutraThreadAcordaLeitor) {
    TCaixasPostais c;
    const auto vista = c.Geracao();
    std::atomic<bool> aguardando{false};
    QThread* escritor = QThread::create([&] {
        // write only once the reader is (about to be) waiting; the lock makes the order safe anyway
        while (!aguardando.load())
            QThread::yieldCurrentThread();
        c.Escreve(TCaixa::ssServerAutomatizacao, QStringLiteral("0123456789"));
    });
    escritor->start();
    QElapsedTimer t;
    t.start();
    aguardando = true;
    EXPECT_TRUE(c.AguardaAlteracao(vista, QDeadlineTimer(10000)));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(c.Le(TCaixa::ssServerAutomatizacao), QStringLiteral("0123456789"));
    escritor->wait();
    delete escritor;
}

TEST(CaixasPostais, ParadaAcordaLeitor) {
    TCaixasPostais c;
    std::atomic<bool> parar{false};
    std::atomic<bool> aguardando{false};
    bool resultado = true;
    QThread* leitor = QThread::create([&] {
        aguardando = true;
        resultado = c.AguardaAlteracao(c.Geracao(), QDeadlineTimer(QDeadlineTimer::Forever), &parar);
    });
    leitor->start();
    while (!aguardando.load())
        QThread::yieldCurrentThread();
    parar = true;
    c.Acorda();
    ASSERT_TRUE(leitor->wait(10000)) << "the stop did not wake the reader";
    EXPECT_FALSE(resultado);
    delete leitor;
}

TEST(CaixasPostais, PrazoEncerraEspera) {
    TCaixasPostais c;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.AguardaAlteracao(c.Geracao(), QDeadlineTimer(50)));
    EXPECT_GE(t.elapsed(), 45);
    // A write that happened before the wait began is not lost.
    const auto vista = c.Geracao();
    c.Escreve(TCaixa::ComPortBalanca, QStringLiteral("ST,GS,+0012.345kg"));
    EXPECT_TRUE(c.AguardaAlteracao(vista, QDeadlineTimer(0)));
}

TEST(FabricaMotor, PadraoRecusaComMensagem) {
    DefineFabricaMotor({});
    try {
        FabricaMotor()(nullptr);
        FAIL() << "the default factory must refuse";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("O motor de produção automática ainda não está disponível nesta versão."));
    }
}
