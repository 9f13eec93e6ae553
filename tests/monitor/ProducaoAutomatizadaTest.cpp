// The station window against a fresh demo database: states and colours, F10, the event grid (colour
// rule, paging, all lines, events without pre-label), the monitor log from several threads, and
// the engine seam.
#include "U_ProducaoAutomatizada.h"

#include "BancoDeTeste.h"
#include "Database.h"
#include "FormatoModulo.h"
#include "ModeloEventos.h"
#include "Query.h"
#include "ServicoMensagens.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTableView>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <atomic>

namespace {

// An engine that only records what the window asks of it.
class TMotorFalso : public IMotorProducao {
public:
    explicit TMotorFalso(QString esteira) : FEsteira(std::move(esteira)) {}
    QString Esteira() const override { return FEsteira; }
    void LimpaVariaveis() override { ++Limpezas; }
    void DefineUtilizaRendimento(double v) override { UtilizaRendimento = v; }
    void DefineIdioma(double v) override { Idioma = v; }
    bool Iniciado() const override { return FIniciado; }
    void Inicia() override { FIniciado = true; }
    bool TerminoSolicitado() const override { return FTermino; }
    void DesconectarThread() override { ++Desconexoes; }
    void Terminate() override { FTermino = true; }
    void EscreveTagPLC(int indice, const QString& valor) override { TagsEscritas << QStringLiteral("%1=%2").arg(indice).arg(valor); }

    int Limpezas = 0, Desconexoes = 0;
    double UtilizaRendimento = -1, Idioma = -1;
    QStringList TagsEscritas;

private:
    QString FEsteira;
    bool FIniciado = false, FTermino = false;
};

QColor CorPainel(QFrame* p) { return p->palette().color(QPalette::Window); }

class JanelaProducao : public TesteComBancoDemo {
protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Registro);
        DefineFabricaMotor([this](std::shared_ptr<IEstacao> estacao) -> std::shared_ptr<IMotorProducao> {
            ++Criacoes;
            Estacao = estacao;
            auto m = std::make_shared<TMotorFalso>(estacao->LinhaEmpresa().Valor(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString());
            Ultimo = m;
            return m;
        });
        Janela = new TF_ProducaoAutomatizada();
        Janela->show();
    }
    void TearDown() override {
        // Nothing but what a test expects may reach the operator (a failing statement would).
        if (!MensagemEsperada) {
            EXPECT_TRUE(Registro.Mensagens().isEmpty()) << Registro.Textos().join(QLatin1Char('\n')).toStdString();
        }
        delete Janela;
        DefineFabricaMotor({});
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    // Picks a line the way the host does: by its id as a double.
    void EscolheLinha(double id) {
        const int i = Janela->DBLookupComboBox1->findData(id);
        ASSERT_GE(i, 0) << "line " << id << " not offered";
        Janela->DBLookupComboBox1->setCurrentIndex(i);
    }
    void Atualiza(const QDate& dia) {
        Janela->cxDateEdit1->setDate(dia);
        QTest::mouseClick(Janela->btnatualizar, Qt::LeftButton);
    }

    TServicoMensagensRegistro Registro;
    bool MensagemEsperada = false;
    TF_ProducaoAutomatizada* Janela = nullptr;
    int Criacoes = 0;
    std::shared_ptr<IEstacao> Estacao;
    std::weak_ptr<TMotorFalso> Ultimo;
};

const QDate Dia(2024, 3, 15);

TEST_F(JanelaProducao, EstadosECoresDoPainel) {
    // Not ready: the picker shows nothing yet.
    EXPECT_EQ(Janela->DBLookupComboBox1->currentText(), QString());
    EXPECT_EQ(CorPainel(Janela->pnInicio), QColor(0xA0, 0xA0, 0xA4));
    EXPECT_FALSE(Janela->pnInicio->isEnabled());
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_EQ(Janela->windowTitle(), QStringLiteral("Produção Automática - Asuan")); // first line in order

    EscolheLinha(5);
    EXPECT_EQ(CorPainel(Janela->pnInicio), QColor(0x00, 0x80, 0x00));
    EXPECT_TRUE(Janela->pnInicio->isEnabled());
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));

    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    ASSERT_EQ(Criacoes, 1);
    auto motor = Ultimo.lock();
    ASSERT_TRUE(motor);
    EXPECT_TRUE(motor->Iniciado());
    EXPECT_EQ(motor->Limpezas, 1);
    EXPECT_EQ(motor->UtilizaRendimento, 0);
    EXPECT_EQ(motor->Idioma, 0);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(CorPainel(Janela->pnInicio), QColor(0xCC, 0x00, 0x00));
    EXPECT_FALSE(Janela->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(Janela->cxDateEdit1->isEnabled());
    EXPECT_FALSE(Janela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_EQ(Janela->edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(Janela->TimerThread->isActive()) << "the restart timer is only for PLC lines";
    // The engine sees the chosen line.
    EXPECT_EQ(Estacao->LinhaEmpresa().Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble(), 5.0);

    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(CorPainel(Janela->pnInicio), QColor(0x00, 0x80, 0x00));
    EXPECT_TRUE(Janela->DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(Janela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(Janela->edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(motor->TerminoSolicitado());
    EXPECT_EQ(motor->Desconexoes, 1);
}

// The database goes away and comes back while the station runs: the refreshes (one follows every
// box) say so once each way, as notices, and no error dialog asks to close the window.
TEST_F(JanelaProducao, BancoIndisponivelAvisadoUmaVezEAVoltaTambem) {
    MensagemEsperada = true;
    EscolheLinha(5);
    Atualiza(Dia);
    ASSERT_TRUE(Registro.Mensagens().isEmpty()) << Registro.Textos().join(QLatin1Char('\n')).toStdString();
    // The server ends the window's session and takes no new one for this database (said from the
    // server's own database: a database cannot refuse the session that asks it to).
    PGconn* servidor = PQconnectdb((qEnvironmentVariable("ORVEL_TEST_PG") + QStringLiteral(" dbname=postgres")).toUtf8());
    const auto fecha = qScopeGuard([servidor] { PQfinish(servidor); });
    ASSERT_EQ(PQstatus(servidor), CONNECTION_OK);
    const auto noServidor = [servidor](const QString& sql) {
        PGresult* r = PQexec(servidor, sql.toUtf8().constData());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << PQresultErrorMessage(r);
        PQclear(r);
    };
    const QString banco = Banco->Nome();
    noServidor(QStringLiteral("alter database \"%1\" allow_connections false").arg(banco));
    noServidor(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' and pid <> %2")
                   .arg(banco, Banco->Valor(QStringLiteral("select pg_backend_pid()"))));
    for (int i = 0; i < 3; ++i)
        Atualiza(Dia);
    const QString indisponivel = QStringLiteral(
        "Banco de dados indisponível: a lista de caixas volta a ser atualizada quando ele voltar.");
    EXPECT_EQ(Registro.Avisos(), QStringList{indisponivel});
    noServidor(QStringLiteral("alter database \"%1\" allow_connections true").arg(banco));
    Atualiza(Dia);
    Atualiza(Dia);
    EXPECT_EQ(Registro.Avisos(), (QStringList{indisponivel, QStringLiteral("Banco de dados disponível novamente.")}));
    // Nothing but the two notices reached the operator.
    EXPECT_EQ(Registro.Textos(), Registro.Avisos());
}

// A server that takes the window's read and does not answer (here it waits on a lock another
// session holds; a stopped server looks the same to the window): the read ends at the connection's
// limit, the window says once that the database is slow, and the grid comes back with the server.
TEST_F(JanelaProducao, BancoLentoAvisadoSemPrenderAJanela) {
    MensagemEsperada = true;
    EscolheLinha(5);
    Atualiza(Dia);
    TDatabase& janela = Databases::Busca(QStringLiteral("Data_Base"));
    janela.DefineLimiteEspera(1000);
    const auto semLimite = qScopeGuard([&janela] { janela.DefineLimiteEspera(0); });
    PGconn* trava = Banco->NovaConexao();
    const auto fecha = qScopeGuard([trava] { PQfinish(trava); });
    PQclear(PQexec(trava, "begin; lock table orvel_pcp.producao_automatica in access exclusive mode"));
    for (int i = 0; i < 2; ++i)
        Atualiza(Dia);
    const QString lento =
        QStringLiteral("Banco de dados lento: a lista de caixas volta a ser atualizada quando ele responder.");
    EXPECT_EQ(Registro.Avisos(), QStringList{lento});
    PQclear(PQexec(trava, "rollback"));
    Atualiza(Dia);
    EXPECT_EQ(Registro.Avisos(), (QStringList{lento, QStringLiteral("Banco de dados disponível novamente.")}));
    EXPECT_EQ(Registro.Textos(), Registro.Avisos());
    EXPECT_TRUE(Janela->MainTable->Ativo());
}

TEST_F(JanelaProducao, F10SoComPainelHabilitado) {
    QTest::keyClick(Janela, Qt::Key_F10);
    QTest::keyClick(Janela->cxDateEdit1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(Criacoes, 0);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));

    EscolheLinha(2);
    // F10 reaches the window first, whichever control has the focus and whatever modifiers.
    QTest::keyClick(Janela->cxDateEdit1, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(Criacoes, 1);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Parar"));
    QTest::keyClick(Janela, Qt::Key_F10);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));
    // Esc never closes the station.
    QTest::keyClick(Janela, Qt::Key_Escape);
    EXPECT_TRUE(Janela->isVisible());
}

TEST_F(JanelaProducao, MotorIndisponivelMostraMensagemEFicaParado) {
    DefineFabricaMotor({});
    MensagemEsperada = true;
    EscolheLinha(5);
    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    EXPECT_TRUE(Registro.Textos().contains(
        QStringLiteral("O motor de produção automática ainda não está disponível nesta versão.")))
        << Registro.Textos().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(CorPainel(Janela->pnInicio), QColor(0x00, 0x80, 0x00));
    EXPECT_TRUE(Janela->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(Janela->MotorAtual());
}

TEST_F(JanelaProducao, ControlaProcessoComQualquerModoDiferenteDeUmPara) {
    EscolheLinha(1); // PLC line: the timer runs and stop writes the handshake
    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    auto motor = Ultimo.lock();
    ASSERT_TRUE(motor);
    EXPECT_TRUE(Janela->TimerThread->isActive());
    Janela->ControlaProcesso(2);
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(Janela->TimerThread->isActive());
    EXPECT_TRUE(motor->TerminoSolicitado());
    EXPECT_EQ(motor->TagsEscritas, QStringList{QStringLiteral("98=0")});
}

TEST_F(JanelaProducao, TimerSubstituiMotorAsuan) {
    TF_ProducaoAutomatizada::DefineIntervaloTimerThread(50);
    Janela->FormShow();
    EscolheLinha(1);
    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    auto primeiro = Ultimo.lock();
    QTRY_COMPARE_WITH_TIMEOUT(Criacoes, 2, 10000);
    TF_ProducaoAutomatizada::DefineIntervaloTimerThread(1500000);
    EXPECT_TRUE(primeiro->TerminoSolicitado());
    EXPECT_EQ(Janela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_NE(Janela->MotorAtual().get(), primeiro.get());
    // The old engine's notice comes later: it only writes "Parado"; the new engine stays current.
    Estacao->NotificaTermino(primeiro.get());
    QTRY_COMPARE(Janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_TRUE(Janela->MotorAtual());
}

// The engine's last job (the handshake's status text) runs on the user-interface thread before its
// termination notice: the window must end on "Parado", not on the job's text.
TEST_F(JanelaProducao, StatusDaUltimaTarefaNaoSobrepoeParado) {
    EscolheLinha(5);
    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    auto motor = Ultimo.lock();
    ASSERT_TRUE(motor);
    auto estacao = Estacao;
    QThread* t = QThread::create([&] {
        QMetaObject::invokeMethod(
            Janela, [estacao] { estacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando...")); },
            Qt::QueuedConnection);
        estacao->NotificaTermino(motor.get());
    });
    t->start();
    t->wait();
    delete t;
    QTRY_VERIFY(!Janela->MotorAtual());
    QCoreApplication::processEvents();
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Parado"));
}

TEST_F(JanelaProducao, TerminoComErroParaEstacaoEAvisoAposFecharNaoTocaJanela) {
    EscolheLinha(5);
    QTest::mouseClick(Janela->btnInicio, Qt::LeftButton);
    auto motor = Ultimo.lock();
    // From the engine's own thread, as it will be.
    QThread* t = QThread::create([&] {
        Estacao->DefineErroThread(true);
        Estacao->NotificaTermino(motor.get());
    });
    t->start();
    t->wait();
    delete t;
    QTRY_COMPARE(Janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(Janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(Janela->MotorAtual());

    // A window destroyed while its engine still holds the station: later calls are harmless.
    auto estacao = Estacao;
    delete Janela;
    Janela = nullptr;
    estacao->NotificaTermino(motor.get());
    estacao->Monitoragem(QStringLiteral("depois"));
    estacao->DefineStatus(QStringLiteral("depois"));
    EXPECT_TRUE(estacao->LinhaEmpresa().Vazio());
    estacao->CaixasPostais()->Escreve(TCaixa::ComPortLeitor, QStringLiteral("ainda vale"));
    QCoreApplication::processEvents();
}

TEST_F(JanelaProducao, PacotesDoLeitorUltimoPrevaleceSemBrancos) {
    Janela->DataPacketLeitorPacket(QStringLiteral("\x02 0001234 \r\n"));
    Janela->DataPacketLeitorPacket(QStringLiteral("\x02 0005678\x03\r\n"));
    EXPECT_EQ(Janela->CaixasPostais()->Le(TCaixa::ComPortLeitor), QStringLiteral("0005678"));
    Janela->DataPacketBalancaPacket(QStringLiteral("  ST,GS,+0012.345kg "));
    EXPECT_EQ(Janela->CaixasPostais()->Le(TCaixa::ComPortBalanca), QStringLiteral("ST,GS,+0012.345kg"));
}

TEST_F(JanelaProducao, MonitoragemDeVariasThreadsMantemOrdem) {
    Janela->Monitoragem(QStringLiteral("desligado"));
    Janela->cbMonitorar->setChecked(true);
    constexpr int Threads = 4, PorThread = 200;
    std::vector<QThread*> ts;
    for (int i = 0; i < Threads; ++i)
        ts.push_back(QThread::create([this, i] {
            for (int n = 0; n < PorThread; ++n)
                Janela->Monitoragem(QStringLiteral("T%1 %2").arg(i).arg(n));
        }));
    for (auto* t : ts)
        t->start();
    for (auto* t : ts) {
        t->wait();
        delete t;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Janela->mmMonitorar->document()->blockCount(), Threads * PorThread, 10000);
    const QStringList linhas = Janela->mmMonitorar->toPlainText().split(QLatin1Char('\n'));
    const QRegularExpression formato(QStringLiteral(R"(^(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}): T(\d) (\d+)$)"));
    std::vector<int> ultimo(Threads, -1);
    QString carimboAnterior;
    for (const QString& l : linhas) {
        const auto m = formato.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        const int t = m.captured(2).toInt(), n = m.captured(3).toInt();
        EXPECT_EQ(n, ultimo[t] + 1) << "thread " << t << " out of order";
        ultimo[t] = n;
        // time stamps never go back (same day, so the text compares as the time)
        const QString carimbo = m.captured(1).mid(11);
        EXPECT_GE(carimbo, carimboAnterior);
        carimboAnterior = carimbo;
    }
    EXPECT_FALSE(Janela->mmMonitorar->toPlainText().contains(QStringLiteral("desligado")));
}

// ---- the event grid ----------------------------------------------------------------------------

QColor CorDaLinha(TF_ProducaoAutomatizada* j, int linha) {
    return j->MainTable->data(j->MainTable->index(linha, 0), Qt::BackgroundRole).value<QBrush>().color();
}

TEST_F(JanelaProducao, CoresDasLinhasPelaMensagem) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) values "
        "(1, 5, '2024-03-15 08:00:00', 'ERROR_0005: Caixa já utilizada'),"
        "(2, 5, '2024-03-15 08:00:01', 'ERROR_0012: Peso fora do limite'),"
        "(3, 5, '2024-03-15 08:00:02', '  ERROR_9999: Erro geral  '),"
        "(4, 5, '2024-03-15 08:00:03', 'ERROR_0000: nada'),"
        "(5, 5, '2024-03-15 08:00:04', 'Gerado Lote Entrada'),"
        "(6, 5, '2024-03-15 08:00:05', null),"
        "(7, 5, '2024-03-15 08:00:06', 'ERROR_X1: sem número')"));
    EscolheLinha(5);
    Atualiza(Dia);
    ASSERT_EQ(Janela->MainTable->rowCount(), 7);
    const QColor amarelo(0xFF, 0xFF, 0x80), vermelho(0xFF, 0x75, 0x75), branco(Qt::white);
    // newest first: ids 7..1
    const QColor esperado[] = {branco, branco, branco, branco, vermelho, vermelho, amarelo};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(CorDaLinha(Janela, i), esperado[i]) << "row " << i << " "
                                                      << Janela->MainTable->MensagemDaLinha(i).toString().toStdString();
    // The colour follows the legend swatch at paint time.
    QPalette p = Janela->pnERROR_9999->palette();
    p.setColor(QPalette::Window, QColor(1, 2, 3));
    Janela->pnERROR_9999->setPalette(p);
    EXPECT_EQ(CorDaLinha(Janela, 4), QColor(1, 2, 3));
}

TEST(CorDaMensagem, Regra) {
    const std::pair<QVariant, TCorEvento> casos[] = {
        {QVariant(), TCorEvento::Normal},
        {QStringLiteral("ERROR_0005: x"), TCorEvento::CaixaUtilizada},
        {QStringLiteral("ERROR_0001: x"), TCorEvento::ErroGeral},
        {QStringLiteral("ERROR_0004: x"), TCorEvento::ErroGeral},
        {QStringLiteral("ERROR_0006: x"), TCorEvento::ErroGeral},
        {QStringLiteral("ERROR_9999: x"), TCorEvento::ErroGeral},
        {QStringLiteral("ERROR_0000: x"), TCorEvento::Normal},
        {QStringLiteral("ERROR_abcd"), TCorEvento::Normal},
        {QStringLiteral("error_0005"), TCorEvento::Normal},
        {QStringLiteral("Gerado Lote Entrada"), TCorEvento::Normal},
        {QStringLiteral(""), TCorEvento::Normal},
    };
    for (const auto& [msg, cor] : casos)
        EXPECT_EQ(CorDaMensagem(msg), cor) << msg.toString().toStdString();
}

TEST_F(JanelaProducao, TodasMostraTodasAsLinhasESemPreEtiquetaSoRegistroEMensagem) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, data_criacao, mensagem_erro) values "
        "(1, null, '2024-03-15 09:00:00', 'ERROR_0003: linha 1'),"
        "(2, null, '2024-03-15 09:00:00', 'ERROR_0003: linha 2'),"
        "(2, 1002, '2024-03-15 10:30:00', 'Gerado Lote Entrada'),"
        "(2, null, '2024-03-16 09:00:00', 'outro dia')"));
    EscolheLinha(0);
    EXPECT_EQ(Janela->DBLookupComboBox1->currentText(), QStringLiteral("TODAS"));
    Atualiza(Dia);
    ASSERT_EQ(Janela->MainTable->rowCount(), 3);
    EscolheLinha(1);
    Atualiza(Dia);
    ASSERT_EQ(Janela->MainTable->rowCount(), 1);
    EscolheLinha(2);
    Atualiza(Dia);
    ASSERT_EQ(Janela->MainTable->rowCount(), 2);
    auto* m = Janela->MainTable;
    auto texto = [m](int linha, int coluna) { return m->data(m->index(linha, coluna)).toString(); };
    // Newest first: the pre-labelled box, then the error raised before any box was identified.
    EXPECT_EQ(texto(0, TModeloEventos::Serial), QStringLiteral("1002"));
    EXPECT_FALSE(texto(0, TModeloEventos::Descricao).isEmpty());
    EXPECT_EQ(texto(0, TModeloEventos::PesoLiquido), QStringLiteral("25,000")); // from the pre-label
    EXPECT_EQ(texto(1, TModeloEventos::Registro), QStringLiteral("15/03/2024 09:00:00"));
    EXPECT_EQ(texto(1, TModeloEventos::Mensagem), QStringLiteral("ERROR_0003: linha 2"));
    for (int c = 0; c < TModeloEventos::QuantidadeColunas; ++c) {
        if (c != TModeloEventos::Registro && c != TModeloEventos::Mensagem) {
            EXPECT_TRUE(texto(1, c).isEmpty()) << "column " << c;
        }
    }
    EXPECT_EQ(m->headerData(TModeloEventos::PesoBruto, Qt::Horizontal).toString(), QStringLiteral("Peso Bruto"));
    EXPECT_EQ(Janela->cxGrid1->columnWidth(TModeloEventos::Mensagem), 400);
}

TEST_F(JanelaProducao, SemTelaCadaLinhaNovaSaiUmaVezDaMaisAntigaParaAMaisNova) {
    QStringList saida;
    Janela->MainTable->SaidaLinhasNovas = [&saida](const QString& l) { saida << l; };
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, data_criacao, mensagem_erro) values "
        "(5, null, '2024-03-15 09:00:00', 'ERROR_0019: 123'),"
        "(5, 1005, '2024-03-15 09:00:05', 'ERROR_0004')"));
    EscolheLinha(5);
    Atualiza(Dia);
    ASSERT_EQ(saida.size(), 2) << saida.join('\n').toStdString();
    // Exactly the grid's displayed texts, every column, in the grid's order.
    EXPECT_EQ(saida[0], QStringLiteral("15/03/2024 09:00:00 |  |  |  |  |  |  |  |  |  | ERROR_0019: 123"));
    EXPECT_EQ(saida[1], Janela->MainTable->TextoLinha(0));
    EXPECT_TRUE(saida[1].startsWith(QStringLiteral("15/03/2024 09:00:05 | 1005 | 1001 | Picanha bovina resfriada | ")))
        << saida[1].toStdString();
    EXPECT_EQ(saida[1].count(QStringLiteral(" | ")), TModeloEventos::QuantidadeColunas - 1);
    // A refresh prints only what it shows for the first time.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) values "
        "(5, '2024-03-15 09:00:10', 'ERROR_0001')"));
    Atualiza(Dia);
    Atualiza(Dia);
    ASSERT_EQ(saida.size(), 3) << saida.join('\n').toStdString();
    EXPECT_TRUE(saida[2].endsWith(QStringLiteral(" | ERROR_0001"))) << saida[2].toStdString();
}

TEST_F(JanelaProducao, GradeBuscaPorPaginas) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
        "select 5, timestamp '2024-03-15 00:00:00' + g * interval '1 second', 'ERROR_0012: caixa ' || g "
        "  from generate_series(1, 50000) g"));
    Banco->Executa(QStringLiteral("analyze orvel_pcp.producao_automatica"));
    EscolheLinha(5);
    Atualiza(Dia);
    const int inicial = Janela->MainTable->rowCount();
    EXPECT_GE(inicial, TModeloEventos::TamanhoPagina);
    EXPECT_LE(inicial, 3 * TModeloEventos::TamanhoPagina) << "the grid must not load the whole day";
    EXPECT_TRUE(Janela->MainTable->canFetchMore(QModelIndex()));
    EXPECT_EQ(Janela->MainTable->MensagemDaLinha(0).toString(), QStringLiteral("ERROR_0012: caixa 50000"));
    Janela->MainTable->fetchMore(QModelIndex());
    EXPECT_EQ(Janela->MainTable->rowCount(), inicial + TModeloEventos::TamanhoPagina);
    // pages continue without gaps or repeats
    for (int i = 0; i < Janela->MainTable->rowCount(); ++i)
        ASSERT_EQ(Janela->MainTable->MensagemDaLinha(i).toString(), QStringLiteral("ERROR_0012: caixa %1").arg(50000 - i));
    // a refresh starts again from the newest row
    Atualiza(Dia);
    EXPECT_LE(Janela->MainTable->rowCount(), 3 * TModeloEventos::TamanhoPagina);
}

// After a box the grid reads only the events newer than those it shows and puts them above them:
// the rows already loaded, pages read by scrolling included, stay. A box whose key was taken
// before the newest row shown but committed after it (another station's slower transaction) is
// found by the next refresh and slotted in by its key.
TEST_F(JanelaProducao, AtualizacaoAposCaixaLeSoAsLinhasNovasEGuardaAsCarregadas) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
        "select 5, timestamp '2024-03-15 06:00:00' + g * interval '1 second', 'ERROR_0012: caixa ' || g "
        "  from generate_series(1, 100) g"));
    EscolheLinha(5);
    Atualiza(Dia);
    Janela->MainTable->fetchMore(QModelIndex());
    const int carregadas = Janela->MainTable->rowCount();
    ASSERT_GE(carregadas, 2 * TModeloEventos::TamanhoPagina);
    // A key taken now and used later: a transaction that commits after the next one.
    const QString lenta = Banco->Valor(QStringLiteral("select nextval('orvel_pcp.sq_producao_automatica')"));
    const auto insere = [this](const QString& id, const QString& msg) {
        Banco->Executa(QStringLiteral("insert into orvel_pcp.producao_automatica (id_producao_automatica, "
                                      "id_linha_producao, data_criacao, mensagem_erro) values (%1, 5, "
                                      "'2024-03-15 07:00:00', '%2')")
                           .arg(id, msg));
    };
    insere(QStringLiteral("nextval('orvel_pcp.sq_producao_automatica')"), QStringLiteral("ERROR_0012: rapida"));
    insere(QStringLiteral("nextval('orvel_pcp.sq_producao_automatica')"), QStringLiteral("ERROR_0001: outra linha"));
    Banco->Executa(QStringLiteral("update orvel_pcp.producao_automatica set id_linha_producao = 2 "
                                  "where mensagem_erro = 'ERROR_0001: outra linha'"));
    Janela->SolicitaAtualizacao();
    QTRY_COMPARE_WITH_TIMEOUT(Janela->MainTable->rowCount(), carregadas + 1, 10000);
    EXPECT_EQ(Janela->MainTable->MensagemDaLinha(0).toString(), QStringLiteral("ERROR_0012: rapida"));
    EXPECT_EQ(Janela->MainTable->MensagemDaLinha(1).toString(), QStringLiteral("ERROR_0012: caixa 100"));
    insere(lenta, QStringLiteral("ERROR_0012: lenta"));
    Janela->SolicitaAtualizacao();
    QTRY_COMPARE_WITH_TIMEOUT(Janela->MainTable->rowCount(), carregadas + 2, 10000);
    EXPECT_EQ(Janela->MainTable->MensagemDaLinha(0).toString(), QStringLiteral("ERROR_0012: rapida"));
    EXPECT_EQ(Janela->MainTable->MensagemDaLinha(1).toString(), QStringLiteral("ERROR_0012: lenta"));
    // Pages continue below the last row loaded, without gaps or repeats.
    Janela->MainTable->fetchMore(QModelIndex());
    for (int i = 2; i < Janela->MainTable->rowCount(); ++i)
        ASSERT_EQ(Janela->MainTable->MensagemDaLinha(i).toString(), QStringLiteral("ERROR_0012: caixa %1").arg(102 - i));
}

// The page after a row deep in a busy day is read from just below that row: the day's index bounds
// the key, instead of the server reading the whole day down to the page and filtering converted
// values.
TEST_F(JanelaProducao, ProximaPaginaLimitadaPeloIndiceDoDia) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
        "select 5, timestamp '2024-03-15 00:00:00' + g * interval '1 second', 'ERROR_0012: caixa ' || g "
        "  from generate_series(1, 50000) g"));
    Banco->Executa(QStringLiteral("analyze orvel_pcp.producao_automatica"));
    EscolheLinha(5);
    Atualiza(Dia);
    for (int i = 0; i < 3; ++i)
        Janela->MainTable->fetchMore(QModelIndex());
    ASSERT_TRUE(Janela->MainTable->canFetchMore(QModelIndex()));
    TQuery q;
    Janela->MainTable->PreparaProximaPagina(q);
    q.SQL.prepend(QStringLiteral("explain (costs off)"));
    q.Open();
    QStringList plano;
    for (; !q.Eof(); q.Next())
        plano << q.Fields(0).AsString();
    const QString texto = plano.join(QLatin1Char('\n'));
    const QStringList limitadas = plano.filter(QStringLiteral("Index Cond:")).filter(QStringLiteral("id_producao_automatica <"));
    EXPECT_FALSE(limitadas.isEmpty()) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("(id_producao_automatica)::double precision"))) << texto.toStdString();
}

// Counts, per row, how often the grid measures the row's cells.
class TDesenhoQueContaMedidas : public TDesenhoCelulaEvento {
public:
    using TDesenhoCelulaEvento::TDesenhoCelulaEvento;
    QSize sizeHint(const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
        ++Medidas[indice.row()];
        return TDesenhoCelulaEvento::sizeHint(opcao, indice);
    }
    mutable QHash<int, int> Medidas;
};

// Each row is measured when it arrives and not again when later pages come: scrolling a day costs
// the same with 3,000 rows loaded as with 30. Rows still grow to fit a wrapped message.
TEST_F(JanelaProducao, GradeMedeCadaLinhaSoAoChegar) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
        "select 5, timestamp '2024-03-15 06:00:00' + g * interval '1 second', 'ERROR_0012: caixa ' || g "
        "  from generate_series(1, 400) g;"
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
        "values (5, '2024-03-15 07:00:00', 'ERROR_0019: ' || repeat('leitura longa ', 200))"));
    auto* contador = new TDesenhoQueContaMedidas(Janela->cxGrid1);
    Janela->cxGrid1->setItemDelegate(contador);
    EscolheLinha(5);
    Atualiza(Dia);
    auto* m = Janela->MainTable;
    const auto ultimaMedida = [&] {
        return QTest::qWaitFor([&] { return m->rowCount() > 0 && contador->Medidas.value(m->rowCount() - 1) > 0; }, 5000);
    };
    ASSERT_TRUE(ultimaMedida());
    const int primeiras = m->rowCount();
    QHash<int, int> antes;
    for (int i = 0; i < primeiras; ++i)
        antes[i] = contador->Medidas.value(i);
    for (int pagina = 0; pagina < 5; ++pagina) {
        m->fetchMore(QModelIndex());
        ASSERT_TRUE(ultimaMedida()) << "page " << pagina;
    }
    ASSERT_GE(m->rowCount(), primeiras + 5 * TModeloEventos::TamanhoPagina);
    for (int i = 0; i < primeiras; ++i)
        ASSERT_EQ(contador->Medidas.value(i), antes[i]) << "row " << i << " measured again";
    for (int i = primeiras; i < m->rowCount(); ++i)
        ASSERT_GT(contador->Medidas.value(i), 0) << "row " << i << " never measured";
    // The long message (newest, first row) wraps onto a taller row than a one-line message.
    EXPECT_TRUE(m->MensagemDaLinha(0).toString().startsWith(QStringLiteral("ERROR_0019")));
    EXPECT_GT(Janela->cxGrid1->rowHeight(0), 2 * Janela->cxGrid1->rowHeight(1));
}

// An event at exactly midnight shows its time like any other, not the date alone.
TEST_F(JanelaProducao, RegistroDaMeiaNoiteMostraDataEHora) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) values "
        "(5, '2024-03-15 00:00:00', 'ERROR_0001'), (5, '2024-03-15 00:00:01', 'ERROR_0001')"));
    EscolheLinha(5);
    Atualiza(Dia);
    ASSERT_EQ(Janela->MainTable->rowCount(), 2);
    auto* m = Janela->MainTable;
    EXPECT_EQ(m->data(m->index(1, TModeloEventos::Registro)).toString(), QStringLiteral("15/03/2024 00:00:00"));
    EXPECT_EQ(m->data(m->index(0, TModeloEventos::Registro)).toString(), QStringLiteral("15/03/2024 00:00:01"));
}

TEST_F(JanelaProducao, LinhasDeParametrosCopiadasParaOMotor) {
    EscolheLinha(1);
    const TRegistro empresa = Janela->LinhaEmpresa();
    EXPECT_EQ(empresa.Valor(QStringLiteral("fornecedor_esteira_automat")).toString(), QStringLiteral("Asuan"));
    EXPECT_EQ(empresa.Quantidade(), 24);
    EXPECT_FALSE(Janela->LinhaParametros().Vazio());
    EXPECT_EQ(Janela->CodControleConexao(), 10);
    EXPECT_FALSE(Janela->NomeEstacaoTrabalho().isEmpty());
}

} // namespace
