// The hand-over between the device handlers and the engine: latest text wins, a waiting reader is
// woken by a write or a stop, and a deadline ends the wait.
#include "CaixasPostais.h"
#include "Estacao.h"
#include "Excecoes.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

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
