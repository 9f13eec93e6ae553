// orvel-diag caixa against the demo plant: the decisions it prints are the engine's for the same
// box, its dry run leaves nothing behind, and its exit codes tell acceptance, refusal and misuse apart.
#include "../engine/CaixaDeTeste.h"

#include "CodigosErro.h"
#include "FormatoModulo.h"

#include <QDate>
#include <QMap>
#include <QProcess>
#include <QSet>

namespace {

struct Execucao {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int codigo = -1;
    QByteArray saida, erro;
    QMap<QString, QString> valores; // the name=value lines of the output
    std::string Texto() const { return (saida + erro).toStdString(); }
};

Execucao caixa(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(ORVEL_DIAG), QStringList{QStringLiteral("caixa")} + argumentos);
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "orvel-diag caixa did not finish";
        p.kill();
        p.waitForFinished(5000);
    }
    Execucao e;
    e.status = p.exitStatus();
    e.codigo = p.exitCode();
    e.saida = p.readAllStandardOutput();
    e.erro = p.readAllStandardError();
    for (const QByteArray& linha : e.saida.split('\n')) {
        const auto igual = linha.indexOf('=');
        if (igual > 0)
            e.valores[QString::fromUtf8(linha.left(igual))] = QString::fromUtf8(linha.mid(igual + 1));
    }
    return e;
}

class DiagCaixa : public CaixasDaPlanta {
protected:
    Execucao Diag(const QString& leitura) const {
        return caixa({QStringLiteral("--db"), Banco->Conninfo(), QStringLiteral("--linha"), QStringLiteral("5"),
                      QStringLiteral("--estacao"), QStringLiteral("ORVEL-DEMO"), leitura});
    }
    // Every table the box's steps can write, whole (row count and a digest of all its rows): any insert,
    // update or delete left behind changes it. The lot sequence is left out, as nextval is never undone.
    QMap<QString, QString> Estado() const {
        QMap<QString, QString> estado;
        for (const char* tabela : {"orvel_pcp.lote_separacao", "orvel_pcp.pre_etiqueta", "orvel_pcp.item_tabela_pcp",
                                   "orvel_pcp.producao_automatica", "orvel.clausula_in_sessao"})
            estado[QString::fromLatin1(tabela)] =
                Valor(QStringLiteral("select count(*) || ' ' || coalesce(md5(string_agg(t::text, ',' order by t::text)), '')"
                                     " from %1 t")
                          .arg(QString::fromLatin1(tabela)));
        return estado;
    }
};

TEST_F(DiagCaixa, CaixaAceitaMostraAsDecisoesDoMotorSemGravarNada) {
    // Without sampling the first box of a lot is accepted whatever the draw.
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0"));
    const QString leitura = Leitura(1002, 55001, 8, 25600); // the export item: its destination separates lots
    const QMap<QString, QString> antes = Estado();

    const Execucao e = Diag(leitura);
    ASSERT_EQ(e.status, QProcess::NormalExit) << e.Texto();
    EXPECT_EQ(e.codigo, 0) << e.Texto();
    const struct {
        const char* nome;
        QString valor;
    } esperados[] = {
        {"aceita", QStringLiteral("1")},
        {"ordem", QStringLiteral("105")},
        {"ordem.item", QStringLiteral("1052")},
        {"tara", QStringLiteral("0,6")},
        {"peso_liquido", QStringLiteral("25")},
        {"peso.minimo", QStringLiteral("18")},
        {"peso.maximo", QStringLiteral("32")},
        {"data.producao", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))},
        {"lote.novo", QStringLiteral("1")},
        {"lote.posicao", QStringLiteral("1")},
    };
    for (const auto& esperado : esperados)
        EXPECT_EQ(e.valores.value(QString::fromLatin1(esperado.nome), QStringLiteral("<absent>")), esperado.valor)
            << esperado.nome << "\n" << e.Texto();
    const QMap<QString, QString> aposEnsaio = Estado();
    for (auto t = antes.cbegin(); t != antes.cend(); ++t)
        EXPECT_EQ(aposEnsaio.value(t.key()), t.value()) << "the dry run changed " << t.key().toStdString();

    // The same box placed by the engine, committed: the dry run decided as it does, and here the
    // new lot and the pre-label's weight, lot and position are written (the comparison above can see them).
    const TCaixaProducao c = Coloca(leitura);
    ASSERT_EQ(c.vERRO, QString());
    // The lot's id comes from a sequence the dry run already moved, the sample positions from another
    // draw, the slaughter date from the server's clock.
    const QSet<QString> variam{QStringLiteral("lote"), QStringLiteral("lote.posicoes_sorteadas"), QStringLiteral("data.abate")};
    ASSERT_FALSE(Decisoes.isEmpty());
    for (auto d = Decisoes.cbegin(); d != Decisoes.cend(); ++d) {
        if (variam.contains(d.key()))
            continue;
        EXPECT_EQ(e.valores.value(d.key(), QStringLiteral("<absent>")), TextoDoValor(d.value())) << d.key().toStdString();
    }
    const QMap<QString, QString> depois = Estado();
    EXPECT_NE(depois.value(QStringLiteral("orvel_pcp.lote_separacao")), antes.value(QStringLiteral("orvel_pcp.lote_separacao")));
    EXPECT_NE(depois.value(QStringLiteral("orvel_pcp.pre_etiqueta")), antes.value(QStringLiteral("orvel_pcp.pre_etiqueta")));
    EXPECT_EQ(Valor(QStringLiteral("select id_lote_separacao = %1 and sequencia_etiqueta = 1 from orvel_pcp.pre_etiqueta"
                                   " where id_pre_etiqueta = 55001")
                        .arg(c.idLoteSeparacao)),
              QStringLiteral("t"));
}

TEST_F(DiagCaixa, CaixaRecusadaSaiComUmEOErroDoMotor) {
    const struct {
        const char* nome;
        QString leitura;
        QString erro;
    } casos[] = {
        {"peso acima do limite", Leitura(1001, 50001, 10, 40000), ERROR_0009},
        {"pré-etiqueta desconhecida", Leitura(1001, 99999, 10, 20600), ERROR_0004},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Execucao e = Diag(caso.leitura);
        ASSERT_EQ(e.status, QProcess::NormalExit) << e.Texto();
        EXPECT_EQ(e.codigo, 1) << e.Texto();
        EXPECT_EQ(e.valores.value(QStringLiteral("aceita")), QStringLiteral("0")) << e.Texto();
        EXPECT_EQ(e.valores.value(QStringLiteral("erro")), caso.erro) << e.Texto();
        // A refused box never reaches the lot step.
        EXPECT_FALSE(e.valores.contains(QStringLiteral("lote.novo"))) << e.Texto();
    }
}

TEST(OrvelDiagCaixa, UsoIncorretoOuBancoInexistenteSaiComDois) {
    if (!BancoDeTeste::Disponivel())
        GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
    // A database that exists, so that only the arguments are at fault in the usage cases.
    const BancoDeTeste banco;
    const QString db = banco.Conninfo();
    const QString leitura = Leitura(1001, 50001, 10, 20600);
    const struct {
        const char* nome;
        QStringList argumentos;
        QByteArray citado = {}; // what the message must name, besides the command
    } casos[] = {
        {"sem --linha", {QStringLiteral("--db"), db, leitura}},
        {"sem leitura", {QStringLiteral("--db"), db, QStringLiteral("--linha"), QStringLiteral("5")}},
        {"linha que não é número", {QStringLiteral("--db"), db, QStringLiteral("--linha"), QStringLiteral("cinco"), leitura}},
        {"banco que não existe",
         {QStringLiteral("--db"), qEnvironmentVariable("ORVEL_TEST_PG") + QStringLiteral(" dbname=orvel_diag_sem_banco"),
          QStringLiteral("--linha"), QStringLiteral("5"), leitura},
         "orvel_diag_sem_banco"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Execucao e = caixa(caso.argumentos);
        ASSERT_EQ(e.status, QProcess::NormalExit) << e.Texto();
        EXPECT_EQ(e.codigo, 2) << e.Texto();
        EXPECT_TRUE(e.saida.isEmpty()) << e.Texto();
        EXPECT_TRUE(e.erro.startsWith("orvel-diag caixa: ")) << e.Texto();
        EXPECT_TRUE(e.erro.contains(caso.citado)) << e.Texto();
    }
}

} // namespace
