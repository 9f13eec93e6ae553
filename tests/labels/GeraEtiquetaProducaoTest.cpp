// The label job: box numbering across labels, primary and secondary layouts, second copies, the
// screen steps, the print lock, the completion signal that outlives the job, and printers that do
// not take the label or say why they cannot.

#include "BancoDeTeste.h"
#include "ImpressoraSimulada.h"
#include "Query.h"
#include "SaidaImpressora.h"
#include "ServicoMensagens.h"
#include "U_GeraEtiquetaProducao.h"

#include <QMutex>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class BarraStatus : public TBarraStatusEtiqueta {
public:
    void LimpaPaineis() override {}
    void DefineTextoSimples(const QString& t) override { Textos << t; }
    QStringList Textos;
};

class BarraProgressao : public TBarraProgressaoEtiqueta {
public:
    void DefineMaximo(int m) override { Maximo = m; }
    void DefineProgresso(int p) override { Valor = p; }
    int Progresso() const override { return Valor; }
    int Maximo = -1;
    int Valor = -1;
};

// Records when each job shows and hides its confirmation panel, in one log shared by the jobs.
class Painel : public TPainelConfirmacaoEtiqueta {
public:
    Painel(QString nome, QStringList& log, QMutex& m) : FNome(std::move(nome)), FLog(log), FMutex(m) {}
    void Mostra() override {
        QMutexLocker l(&FMutex);
        FLog << FNome + QLatin1Char('+');
    }
    void Oculta() override {
        QMutexLocker l(&FMutex);
        FLog << FNome + QLatin1Char('-');
    }

private:
    QString FNome;
    QStringList& FLog;
    QMutex& FMutex;
};

class GeraEtiquetaTest : public TesteComBancoDemo {
protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        Banco->Executa(QStringLiteral("INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, "
                                      "novo_layout, layout_etiqueta) VALUES "
                                      "(201, 'caixa', 'select CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA', 1, "
                                      "'^XA^FD<<NUMERO_CAIXA>>^FS^XZ'), "
                                      "(202, 'secundária', 'select 1 X', 1, '^XA^FDsegunda^FS^XZ')"));
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    TEtiqueta Etiqueta(const QString& porta) {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.portaImpressora = porta;
        e.idLayoutImpressao = 201;
        e.idLinhaProducao = 1;
        e.codigoEmpresa = 1;
        e.BarraStatus = &Status;
        e.BarraProgressao = &Progresso;
        return e;
    }
    // Runs a job to its end, servicing its screen steps on this (the user-interface) thread.
    void Executa(const TEtiqueta& e, bool interna = false) {
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, interna, fim);
        ASSERT_TRUE(fim->AguardaProcessandoEventos(20000)) << "o trabalho não terminou";
    }
    static QString NumeroDe(const QByteArray& trabalho) {
        return QRegularExpression(QStringLiteral("\\^FD(.*)\\^FS")).match(QString::fromUtf8(trabalho)).captured(1);
    }

    TServicoMensagensRegistro Mensagens;
    BarraStatus Status;
    BarraProgressao Progresso;
};

} // namespace

TEST_F(GeraEtiquetaTest, QuantidadeZeroImprimeUma) {
    ImpressoraSimulada impressora;
    TEtiqueta e = Etiqueta(impressora.Endereco());
    e.qtdEtiquetas = 0;
    e.numeroCaixa = QStringLiteral("CX1");
    Executa(e);
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^FDCX1^FS^XZ\r\n"});
    EXPECT_EQ(Status.Textos, (QStringList{QStringLiteral("Etiquetas : 1 de 0"), QStringLiteral("Etiquetas Impressas: 1 de 1")}));
    EXPECT_EQ(Progresso.Maximo, 1);
    EXPECT_EQ(Progresso.Valor, 1);
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
}

TEST_F(GeraEtiquetaTest, NumeracaoDasCaixas) {
    // Line 1 of company 1: mask 00000000 followed by the factory code 1 in three digits.
    const struct {
        QString dado;
        QStringList esperado; // "N" = a new number
    } casos[] = {
        {QStringLiteral("CX1"), {QStringLiteral("CX1"), QStringLiteral("N"), QStringLiteral("N")}},
        {QString(), {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")}},
        {QStringLiteral("isento"), {QStringLiteral("isento"), QStringLiteral("isento"), QStringLiteral("isento")}},
    };
    const QRegularExpression novo(QStringLiteral("^[0-9]{8}001$"));
    for (const auto& c : casos) {
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.qtdEtiquetas = 3;
        e.numeroCaixa = c.dado;
        Executa(e);
        const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(3);
        ASSERT_EQ(trabalhos.size(), 3) << c.dado.toStdString();
        QStringList numeros;
        for (int i = 0; i < 3; ++i) {
            const QString n = NumeroDe(trabalhos[i]);
            if (c.esperado[i] == QLatin1String("N"))
                EXPECT_TRUE(novo.match(n).hasMatch()) << c.dado.toStdString() << " etiqueta " << i << ": " << n.toStdString();
            else
                EXPECT_EQ(n, c.esperado[i]);
            numeros << n;
        }
        if (c.dado != QLatin1String("isento")) {
            EXPECT_EQ(QSet<QString>(numeros.begin(), numeros.end()).size(), 3) << numeros.join(',').toStdString();
        }
    }
}

TEST_F(GeraEtiquetaTest, SecundariaSoDepoisDaPrimariaImpressa) {
    {
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.numeroCaixa = QStringLiteral("CX1");
        e.idLayoutImpressaoSecundaria = 202;
        Executa(e);
        EXPECT_EQ(impressora.AguardaTrabalhos(2),
                  (QList<QByteArray>{"^XA^FDCX1^FS^XZ\r\n", "^XA^FDsegunda^FS^XZ\r\n"}));
    }
    {
        // The primary fails: its message is shown and the secondary (a layout that does not even
        // exist) is never attempted.
        ImpressoraSimulada impressora(QStringLiteral("recusa"));
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.numeroCaixa = QStringLiteral("CX1");
        e.idLayoutImpressaoSecundaria = 999;
        Executa(e);
        EXPECT_EQ(Mensagens.Textos(), QStringList{QStringLiteral("Problemas ao abrir a porta ") + impressora.Endereco() +
                                                 QStringLiteral(" da impressora !")});
        ASSERT_EQ(Mensagens.Mensagens().size(), 1);
        EXPECT_EQ(Mensagens.Mensagens()[0].TamanhoFonte, 20);
        EXPECT_TRUE(Mensagens.Mensagens()[0].Som);
        EXPECT_EQ(Mensagens.Mensagens()[0].Tipo, TTipoMensagem::Padrao);
    }
}

TEST_F(GeraEtiquetaTest, SegundaVia) {
    for (const bool imprime : {true, false}) {
        Banco->Executa(QStringLiteral("DELETE FROM orvel_pcp.segunda_via"));
        Banco->Executa(QStringLiteral("DELETE FROM orvel_pcp.lote_entrada WHERE numero_caixa = 'CX2'"));
        const QString id = Banco->Valor(QStringLiteral(
            "INSERT INTO orvel_pcp.lote_entrada (numero_caixa, sequencial_produto) VALUES ('CX2', 1) RETURNING id_lote_entrada"));
        ImpressoraSimulada impressora(imprime ? QStringLiteral("normal") : QStringLiteral("recusa"));
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.numeroCaixa = QStringLiteral("CX2");
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = id.toLongLong();
        e.idMotivoSegundaVia = 4;
        e.nomeTerminal = QStringLiteral("ESTACAO-7");
        Executa(e);
        EXPECT_EQ(Banco->Valor(QStringLiteral("SELECT segunda_via FROM orvel_pcp.lote_entrada WHERE numero_caixa = 'CX2'")),
                  imprime ? QStringLiteral("1") : QStringLiteral("0"));
        // The register keeps the attempt either way.
        EXPECT_EQ(Banco->Linhas(QStringLiteral("SELECT id_lote_entrada, id_motivo_segunda_via, estacao FROM orvel_pcp.segunda_via")),
                  QStringList{id + QStringLiteral("|4|ESTACAO-7")});
    }
}

TEST_F(GeraEtiquetaTest, LayoutAusenteOuNaoSuportado) {
    const struct {
        double layout;
        bool valida;
        QString mensagem;
    } casos[] = {
        {404, false, QStringLiteral("Verifique a existência do Layout Informado(404)!")},
        // A label without an order is refused by the validation, label after label.
        {201, true, QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!")},
    };
    for (const auto& c : casos) {
        Mensagens.Limpa();
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.qtdEtiquetas = 2;
        e.numeroCaixa = QStringLiteral("CX3");
        e.idLayoutImpressao = c.layout;
        e.validaTesteira = c.valida;
        Executa(e);
        // A missing layout ends the job at its first label; the others refuse each label.
        const int esperadas = c.layout == 404 ? 1 : 2;
        EXPECT_EQ(Mensagens.Textos(), QStringList(esperadas, c.mensagem)) << c.layout;
        EXPECT_TRUE(impressora.Trabalhos().isEmpty());
    }
}

// Two jobs started together, each showing its own confirmation panel; the order in which the
// panels were shown ("X+") and hidden ("X-").
QStringList DoisTrabalhos(bool spooler) {
    QStringList log;
    QMutex mutex;
    Painel a(QStringLiteral("A"), log, mutex), b(QStringLiteral("B"), log, mutex);
    TEtiqueta ea;
    ea.numeroCaixa = QStringLiteral("ISENTO");
    ea.usaSpoolImpressora = spooler;
    ea.pnlConfirmaPesagem = &a;
    TEtiqueta eb = ea;
    eb.pnlConfirmaPesagem = &b;
    auto fimA = std::make_shared<TConclusaoEtiqueta>(), fimB = std::make_shared<TConclusaoEtiqueta>();
    TGeraEtiquetaTesteira::CriarEtq(ea, false, fimA);
    TGeraEtiquetaTesteira::CriarEtq(eb, false, fimB);
    const bool terminaram = fimA->AguardaProcessandoEventos(20000) && fimB->AguardaProcessandoEventos(20000);
    EXPECT_TRUE(terminaram);
    QMutexLocker l(&mutex);
    return terminaram ? log : QStringList();
}

// Two port-printing jobs never overlap: the second starts only after the first has hidden its
// confirmation panel, even though both were started together.
TEST_F(GeraEtiquetaTest, TravaDeImpressaoSerializaTrabalhos) {
    const QStringList log = DoisTrabalhos(false);
    EXPECT_TRUE(log == (QStringList{"A+", "A-", "B+", "B-"}) || log == (QStringList{"B+", "B-", "A+", "A-"}))
        << log.join(' ').toStdString();
}

// Spooler jobs take no lock: both panels are up at the same time.
TEST_F(GeraEtiquetaTest, TrabalhosDeSpoolerNaoSeSerializam) {
    const QStringList log = DoisTrabalhos(true);
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(QSet<QString>(log.begin(), log.begin() + 2), (QSet<QString>{"A+", "B+"})) << log.join(' ').toStdString();
}

// Many short jobs that free themselves while their waiters watch only the completion signal (run
// under AddressSanitizer to catch a waiter reading a freed job).
TEST_F(GeraEtiquetaTest, ConclusaoSobreviveAoTrabalho) {
    std::vector<std::shared_ptr<TConclusaoEtiqueta>> fins;
    for (int i = 0; i < 12; ++i) {
        TEtiqueta e = Etiqueta(QStringLiteral("/dev/null"));
        e.numeroCaixa = QStringLiteral("ISENTO");
        e.usaSpoolImpressora = true;
        e.idLayoutImpressao = 404;
        fins.push_back(std::make_shared<TConclusaoEtiqueta>());
        TGeraEtiquetaTesteira::CriarEtq(e, false, fins.back());
    }
    for (auto& f : fins)
        EXPECT_TRUE(f->AguardaProcessandoEventos(20000));
    EXPECT_EQ(Mensagens.Mensagens().size(), 12);
}

TEST_F(GeraEtiquetaTest, ArquivoDeImpressaoPelaPorta) {
    QTemporaryDir pasta;
    auto escreve = [&](const char* nome, const QByteArray& bytes) {
        QFile f(pasta.filePath(QLatin1String(nome)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString tres = escreve("tres.prn", "^XA\r\n^FDa\xE7\xE3o^FS\n^XZ\r\n");
    const QString vazio = escreve("vazio.prn", "");
    const QString porta = pasta.filePath(QStringLiteral("porta"));
    const QString semPasta = pasta.filePath(QStringLiteral("nao/existe"));

    struct Caso {
        QString arquivo, porta;
        int resultado;
        QByteArray naPorta;
        QStringList mensagens;
    };
    const QList<Caso> casos = {
        {tres, porta, 0, QByteArray("^XA^FDa\xE7\xE3o^FS^XZ\r\n"), {}},
        {vazio, porta, 0, QByteArray("<ausente>"), {}},
        {pasta.filePath(QStringLiteral("falta.prn")), porta, 1, QByteArray("<ausente>"), {}},
        {tres, semPasta, 1, QByteArray("<ausente>"),
         {QStringLiteral("Problemas ao abrir a porta ") + semPasta + QStringLiteral(" da impressora !")}},
        {tres, QStringLiteral("/dev/full"), 1, QByteArray("<ausente>"),
         {QStringLiteral("Problemas ao enviar dados para a impressora !")}},
        {pasta.path(), porta, 1, QByteArray("<ausente>"),
         {QStringLiteral("Problemas ao acessar o arquivo de impressão \"") + pasta.path() + QStringLiteral("\"!")}},
    };
    for (const Caso& c : casos) {
        QFile::remove(porta);
        Mensagens.Limpa();
        EXPECT_EQ(ImprimeArquivoPortaCom(c.arquivo, c.porta,
                                         [](const QString& t, int f, bool s) {
                                             EXPECT_EQ(f, 20);
                                             EXPECT_TRUE(s);
                                             MostraMensagem({TTipoMensagem::Padrao, {}, t, f, s, {}});
                                         }),
                  c.resultado) << c.arquivo.toStdString();
        QFile f(porta);
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>"), c.naPorta) << c.arquivo.toStdString();
        EXPECT_EQ(Mensagens.Textos(), c.mensagens) << c.arquivo.toStdString();
    }
}

namespace {

// Changes the printer time limits for one test.
class TemposCurtos {
public:
    explicit TemposCurtos(const std::function<void(TTemposImpressora&)>& muda) : FAnteriores(TemposImpressora()) {
        TTemposImpressora t = FAnteriores;
        muda(t);
        DefineTemposImpressora(t);
    }
    ~TemposCurtos() { DefineTemposImpressora(FAnteriores); }

private:
    TTemposImpressora FAnteriores;
};

const QString kEnvio = QStringLiteral("Problemas ao enviar dados para a impressora !");

} // namespace

// A label counts as printed only when the printer took it: one that closes early or resets the
// connection leaves the job's label not printed, with the sending failure shown. (The station does
// not ask for the status here: those printers would fail at that question first.)
TEST_F(GeraEtiquetaTest, ImpressoraQueNaoTomaAEtiquetaNaoContaComoImpressa) {
    qputenv("ClientName", "ORVEL-DEMO");
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set consulta_status_impressora = 0"
                                  " where estacao = 'ORVEL-DEMO'"));
    const struct {
        const char* modo;
        bool impressa;
    } casos[] = {{"fecha", false}, {"corta", false}, {"reinicia", false}, {"normal", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        Mensagens.Limpa();
        ImpressoraSimulada impressora(QLatin1String(c.modo));
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.numeroCaixa = QStringLiteral("CX") + QString(2000, QLatin1Char('9'));
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        ASSERT_TRUE(fim->AguardaProcessandoEventos(20000));
        EXPECT_EQ(fim->Impressa(), c.impressa);
        EXPECT_EQ(Mensagens.Textos(), c.impressa ? QStringList() : QStringList{kEnvio});
    }
    qunsetenv("ClientName");
}

// The station asks its TCP printer how it is before each label (unless its setting says not to):
// a printer without paper is refused with the reason, and so is one that gives no valid answer; a
// paused one keeps the label and the job's notice says so.
TEST_F(GeraEtiquetaTest, StatusDaImpressoraAntesDeCadaEtiqueta) {
    const TemposCurtos tempos([](TTemposImpressora& t) { t.statusMs = 500; });
    qputenv("ClientName", "ORVEL-DEMO");
    const QString pausa = QStringLiteral(" em pausa: a etiqueta fica na impressora até ela ser liberada.");
    const struct {
        const char* estado;
        int consulta; // the station's setting
        bool impressa;
        QString mensagem;
        bool aviso;
    } casos[] = {
        {"--sem-papel", 1, false, kEnvio + QStringLiteral(" Impressora sem papel."), false},
        {"--cabeca-aberta", 1, false, kEnvio + QStringLiteral(" Impressora com a cabeça de impressão aberta."), false},
        {"--pausada", 1, true, QString(), true},
        {"--sem-status", 1, false, kEnvio + QStringLiteral(" A impressora não respondeu ao status."), false},
        {"--status-invalido", 1, false, kEnvio + QStringLiteral(" A impressora não respondeu ao status."), false},
        {"--sem-papel", 0, true, QString(), false},
        {"--sem-status", 0, true, QString(), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.estado) + " consulta=" + std::to_string(c.consulta));
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set consulta_status_impressora = %1"
                                      " where estacao = 'ORVEL-DEMO'")
                           .arg(c.consulta));
        Mensagens.Limpa();
        ImpressoraSimulada impressora(QStringLiteral("normal"), {QLatin1String(c.estado)});
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.numeroCaixa = QStringLiteral("CX5");
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        QStringList avisos;
        QMutex mutex;
        fim->DefineAvisos([&](const QString& t) {
            QMutexLocker l(&mutex);
            avisos << t;
        });
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        ASSERT_TRUE(fim->AguardaProcessandoEventos(20000));
        fim->DefineAvisos(nullptr);
        EXPECT_EQ(fim->Impressa(), c.impressa);
        EXPECT_EQ(Mensagens.Textos(), c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem});
        EXPECT_EQ(avisos, c.aviso ? QStringList{QStringLiteral("Impressora ") + impressora.Endereco() + pausa} : QStringList());
        if (c.impressa) {
            EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^FDCX5^FS^XZ\r\n"});
        }
    }
    qunsetenv("ClientName");
}

// A device printer that stops taking bytes fails its job at the writing limit and releases the
// print lock: a job to a healthy printer started next to it is printed.
TEST_F(GeraEtiquetaTest, DispositivoParadoNaoPrendeATravaDeImpressao) {
    const TemposCurtos tempos([](TTemposImpressora& t) { t.escritaMs = 300; });
    QTemporaryDir pasta;
    const QString fila = pasta.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fila).constData(), 0600), 0);
    const int leitor = ::open(QFile::encodeName(fila).constData(), O_RDONLY | O_NONBLOCK); // never reads
    ASSERT_GE(leitor, 0);
    ImpressoraSimulada impressora;

    TEtiqueta parado = Etiqueta(fila);
    parado.numeroCaixa = QString(1024 * 1024, QLatin1Char('9')); // more than the pipe holds
    TEtiqueta bom = Etiqueta(impressora.Endereco());
    bom.numeroCaixa = QStringLiteral("CX6");
    auto fimParado = std::make_shared<TConclusaoEtiqueta>(), fimBom = std::make_shared<TConclusaoEtiqueta>();
    TGeraEtiquetaTesteira::CriarEtq(parado, false, fimParado);
    TGeraEtiquetaTesteira::CriarEtq(bom, false, fimBom);
    EXPECT_TRUE(fimParado->AguardaProcessandoEventos(20000));
    EXPECT_TRUE(fimBom->AguardaProcessandoEventos(20000));
    EXPECT_FALSE(fimParado->Impressa());
    EXPECT_TRUE(fimBom->Impressa());
    EXPECT_EQ(Mensagens.Textos(), QStringList{kEnvio});
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^FDCX6^FS^XZ\r\n"});
    ::close(leitor);
}

// A screen refresh that fails costs only itself: the ones after it still run, and the pallet's
// failure still shows its message.
TEST_F(GeraEtiquetaTest, CadaAtualizacaoDaTelaProtegidaSozinha) {
    TQuery rastreabilidade, resumo, pallet, saldo;
    rastreabilidade.SQL << QStringLiteral("select * from tabela_que_nao_existe");
    resumo.SQL << QStringLiteral("select 1 as total");
    pallet.SQL << QStringLiteral("select * from outra_tabela_que_nao_existe");
    saldo.SQL << QStringLiteral("select 'P1' as codigo_produto");
    TEtiqueta e;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.BarraStatus = &Status;
    e.BarraProgressao = &Progresso;
    e.Q_Rastreabilidade = &rastreabilidade;
    e.Q_Resumo = &resumo;
    e.Q_BuscaPallet = &pallet;
    e.Q_SaldoProducao = &saldo;
    Executa(e);
    EXPECT_EQ(Progresso.Valor, 1);
    EXPECT_EQ(Status.Textos.value(1), QStringLiteral("Etiquetas Impressas: 1 de 1"));
    EXPECT_FALSE(rastreabilidade.Active());
    EXPECT_TRUE(resumo.Active());
    EXPECT_TRUE(saldo.Active());
    EXPECT_EQ(Mensagens.Textos(), QStringList{QStringLiteral("Problemas com a impressão da Etiqueta Pallet!")});
}

// Every label of a station's event row that goes to a printer is recorded once its outcome is
// known, with the bytes as the printer got them: one row per label printed, the one that failed
// with the operator's reason, and none for a label that belongs to no event row.
TEST_F(GeraEtiquetaTest, EtiquetasEnviadasRegistradasComOResultado) {
    const QString registro = QStringLiteral(
        "select id_producao_automatica || '|' || coalesce(id_lote_entrada::text, '-') || '|' ||"
        " id_linha_producao || '|' || id_layout_exp || '|' || resolucao || '|' || impressora || '|' ||"
        " resultado || '|' || coalesce(motivo, '-') || '|' || convert_from(zpl, 'UTF8')"
        " from orvel_pcp.etiqueta_enviada order by id_etiqueta_enviada");
    const struct {
        const char* nome;
        const char* modo;
        double idProducaoAutomatica;
        int quantidade;
        bool impressa;
    } casos[] = {
        {"duas impressas", "normal", 9001, 2, true},
        {"impressora recusa", "recusa", 9002, 1, false},
        {"sem linha de produção automática", "normal", 0, 1, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Banco->Executa(QStringLiteral("delete from orvel_pcp.etiqueta_enviada"));
        Mensagens.Limpa();
        ImpressoraSimulada impressora(QLatin1String(c.modo));
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.qtdEtiquetas = c.quantidade;
        e.numeroCaixa = QStringLiteral("CX8");
        e.origem = TOrigemEtiqueta{c.idProducaoAutomatica, 812, 1};
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        ASSERT_TRUE(fim->AguardaProcessandoEventos(20000));
        EXPECT_EQ(fim->Impressa(), c.impressa);
        const QStringList linhas = Banco->Linhas(registro);
        if (c.idProducaoAutomatica == 0) {
            EXPECT_EQ(linhas, QStringList());
            continue;
        }
        const QString inicio = QStringLiteral("%1|812|1|201|8|%2|").arg(c.idProducaoAutomatica).arg(impressora.Endereco());
        if (c.impressa) {
            // Each row holds exactly what the printer received.
            const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(2);
            ASSERT_EQ(trabalhos.size(), 2);
            ASSERT_EQ(linhas.size(), 2);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(linhas[i], inicio + QStringLiteral("impressa|-|") + QString::fromUtf8(trabalhos[i]));
        } else {
            // The label that did not go out, with the operator's reason.
            EXPECT_EQ(linhas, QStringList{inicio + QStringLiteral("falhou|") + Mensagens.Textos().value(0) +
                                          QStringLiteral("|^XA^FDCX8^FS^XZ\r\n")});
            EXPECT_EQ(Mensagens.Textos().size(), 1);
        }
    }
}

// A record that cannot be written costs the label nothing: it is printed, the operator hears of
// nothing, and the job ends as printed.
TEST_F(GeraEtiquetaTest, RegistroQueFalhaNaoPrendeAEtiqueta) {
    Banco->Executa(QStringLiteral(
        "create function orvel_pcp.recusa_teste() returns trigger language plpgsql as $$ begin raise exception 'fora'; end $$;"
        "create trigger recusa before insert on orvel_pcp.etiqueta_enviada for each row execute function orvel_pcp.recusa_teste()"));
    ImpressoraSimulada impressora;
    TEtiqueta e = Etiqueta(impressora.Endereco());
    e.numeroCaixa = QStringLiteral("CX9");
    e.origem = TOrigemEtiqueta{9003, 0, 1};
    auto fim = std::make_shared<TConclusaoEtiqueta>();
    TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
    ASSERT_TRUE(fim->AguardaProcessandoEventos(20000));
    EXPECT_TRUE(fim->Impressa());
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^FDCX9^FS^XZ\r\n"});
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.etiqueta_enviada")), QStringLiteral("0"));
}
