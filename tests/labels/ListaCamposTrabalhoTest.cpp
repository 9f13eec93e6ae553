// Field-list layouts printed by running label jobs: the box's recorded entry removed once, with the
// code of the label's failure, when the label does not come out; a good label keeps it; text mode
// reaches the printer as one text; a label whose data has no row leaves the job's last print
// outcome as it was.

#include "BancoDeTeste.h"
#include "ImpressoraSimulada.h"
#include "LayoutsListaCampos.h"
#include "ServicoMensagens.h"
#include "U_GeraEtiquetaProducao.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kDados =
    QStringLiteral("select CAST(:NUMERO_CAIXA AS text) CAIXA, CAST(:PESO AS numeric) PESO");
const QList<RegistroDef> kCaixa = {
    {1, true, {{"C", "CX", {}, 3}, {"V", "CAIXA", {}, 6}, {"V", "PESO", "FM990D000", 7}}}};

class Painel : public TPainelConfirmacaoEtiqueta {
  public:
    void Mostra() override {
        QMutexLocker l(&FMutex);
        ++Vezes;
    }
    void Oculta() override {}
    int Mostrado() const {
        QMutexLocker l(&FMutex);
        return Vezes;
    }

  private:
    mutable QMutex FMutex; // guards Vezes: the job's screen steps and the test read it
    int Vezes = 0;
};

class ListaCamposTrabalhoTest : public TesteComBancoDemo {
  protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        FTmpAnterior = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FTemporaria.path()));
    }
    void TearDown() override {
        if (FTmpAnterior.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FTmpAnterior);
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    // A label of product 1 on line 1 that records its entry before it is printed.
    static TEtiqueta Etiqueta(int layout, const QString& porta) {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.imprimeTesteira = true;
        e.idLayoutImpressao = layout;
        e.portaImpressora = porta;
        e.numeroCaixa = QStringLiteral("CX7");
        e.pesoLiquido = 12.5;
        e.sequencialProduto = 1;
        e.idLinhaProducao = 1;
        e.codigoEmpresa = 1;
        return e;
    }
    std::shared_ptr<TConclusaoEtiqueta> Executa(const TEtiqueta& e) {
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        EXPECT_TRUE(fim->AguardaProcessandoEventos(20000)) << "o trabalho não terminou";
        return fim;
    }
    QString PastaOrvel() const { return FTemporaria.filePath(QStringLiteral("ORVEL")); }

    TServicoMensagensRegistro Mensagens;

  private:
    QTemporaryDir FTemporaria;
    QByteArray FTmpAnterior;
};

} // namespace

TEST_F(ListaCamposTrabalhoTest, EtiquetaImpressaGuardaSuaEntrada) {
    CriaLayoutListaCampos(*Banco, 800, kDados, kCaixa);
    ImpressoraSimulada impressora;
    const auto fim = Executa(Etiqueta(800, impressora.Endereco()));
    EXPECT_TRUE(fim->Impressa());
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"CX CX7   12,500\r\n"});
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
    EXPECT_EQ(Banco->Valor(
                  QStringLiteral("select count(*) from orvel_pcp.lote_entrada where numero_caixa = 'CX7'")),
              QStringLiteral("1"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada_cancelada")),
              QStringLiteral("0"));
    EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
}

// A label that does not come out loses its entry once, with the reason code of its own failure.
TEST_F(ListaCamposTrabalhoTest, EntradaCanceladaUmaVezComOCodigoDaFalha) {
    CriaLayoutListaCampos(*Banco, 810, kDados, kCaixa, 0);
    CriaLayoutListaCampos(*Banco, 811, kDados + QStringLiteral(" where false"), kCaixa);
    CriaLayoutListaCampos(*Banco, 812, kDados, {{1, false, {{"V", "NAO_HA"}}}});
    CriaLayoutListaCampos(*Banco, 813, kDados, kCaixa);
    const struct {
        const char* nome;
        int layout;
        const char* modo;
        QString codigo;
        QString inicioMotivo;
        int mensagens;
    } casos[] = {
        {"layout inativo", 810, "normal", "03", "03-Erro ao Imprimir Etiqueta", 2},
        {"dados sem linha", 811, "normal", "02",
         "02-Etiqueta não impressa, faça a pesagem novamente.Layout (811)", 1},
        {"coluna desconhecida", 812, "normal", "03", "03-Erro ao Imprimir Etiqueta", 1},
        {"impressora recusa", 813, "recusa", "04", "04-Falha na impressão", 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Banco->Executa(QStringLiteral("delete from orvel_pcp.lote_entrada_cancelada"));
        Mensagens.Limpa();
        ImpressoraSimulada impressora(QLatin1String(c.modo));
        const auto fim = Executa(Etiqueta(c.layout, impressora.Endereco()));
        EXPECT_FALSE(fim->Impressa());
        EXPECT_EQ(Banco->Linhas(QStringLiteral(
                      "select numero_caixa, codigo_motivo from orvel_pcp.lote_entrada_cancelada")),
                  QStringList{QStringLiteral("CX7|") + c.codigo});
        const QString motivo =
            Banco->Valor(QStringLiteral("select motivo from orvel_pcp.lote_entrada_cancelada"));
        EXPECT_TRUE(motivo.startsWith(c.inicioMotivo)) << motivo.toStdString();
        EXPECT_EQ(Banco->Valor(QStringLiteral(
                      "select count(*) from orvel_pcp.lote_entrada where numero_caixa = 'CX7'")),
                  QStringLiteral("0"));
        EXPECT_EQ(Mensagens.Textos().size(), c.mensagens) << Mensagens.Textos().join('|').toStdString();
        EXPECT_TRUE(impressora.Trabalhos().isEmpty());
        EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
    }
}

TEST_F(ListaCamposTrabalhoTest, ModoTextoChegaAoSimuladorComoUmTexto) {
    const QString sql =
        QStringLiteral("select '^XA^CI28^FD' A, %1 DESCRICAO_HEX, CAST(:NUMERO_CAIXA AS text) CAIXA")
            .arg(LiteralTeste(HexUtf16(QStringLiteral("Coxão mole ñ €"))));
    CriaLayoutListaCampos(*Banco, 820, sql,
                          {{1, false, {{"V", "A"}, {"U", "DESCRICAO_HEX"}, {"C", "^FS^FD"}, {"V", "CAIXA"}}},
                           {2, false, {{"C", "^FS^XZ"}}}});
    ImpressoraSimulada impressora;
    TEtiqueta e = Etiqueta(820, impressora.Endereco());
    e.usaSpoolImpressora = true; // text mode never takes the spooler route
    const auto fim = Executa(e);
    EXPECT_TRUE(fim->Impressa());
    EXPECT_EQ(impressora.AguardaTrabalhos(1),
              QList<QByteArray>{QStringLiteral("^XA^CI28^FDCoxão mole ñ €^FS^FDCX7^FS^XZ\r\n").toUtf8()});
    EXPECT_TRUE(Mensagens.Textos().isEmpty());
}

// A label whose data has no row leaves the job's last print outcome: the second label of a job
// whose first was printed still shows the confirmation panel.
TEST_F(ListaCamposTrabalhoTest, SemLinhaNaoMudaOUltimoResultadoDeImpressao) {
    CriaLayoutListaCampos(*Banco, 830, kDados + QStringLiteral(" where CAST(:NUMERO_CAIXA AS text) = 'CX7'"),
                          kCaixa);
    ImpressoraSimulada impressora;
    Painel painel;
    TEtiqueta e = Etiqueta(830, impressora.Endereco());
    e.geraLoteEntrada = false;
    e.qtdEtiquetas = 2; // the second label gets a new box number: no row
    e.pnlConfirmaPesagem = &painel;
    const auto fim = Executa(e);
    EXPECT_EQ(impressora.AguardaTrabalhos(1).size(), 1);
    EXPECT_FALSE(fim->Impressa());
    ASSERT_EQ(Mensagens.Textos().size(), 1);
    EXPECT_TRUE(Mensagens.Textos()[0].startsWith(QStringLiteral("Etiqueta não impressa")))
        << Mensagens.Textos()[0].toStdString();
    EXPECT_EQ(painel.Mostrado(), 2);
}

// Field-list labels of a station's event row are recorded as they went out: the print file as the
// port got it (or the reason it did not go), the text-mode label as its text; a label whose data had
// no row never went anywhere and leaves no row.
TEST_F(ListaCamposTrabalhoTest, CadaEtiquetaEnviadaRegistrada) {
    CriaLayoutListaCampos(*Banco, 840, kDados, kCaixa);
    CriaLayoutListaCampos(*Banco, 841, kDados + QStringLiteral(" where false"), kCaixa);
    CriaLayoutListaCampos(*Banco, 842,
                          QStringLiteral("select '^XA^FD' A, %1 NOME_HEX").arg(LiteralTeste(HexUtf16(QStringLiteral("ñ")))),
                          {{1, false, {{"V", "A"}, {"U", "NOME_HEX"}, {"C", "^FS^XZ"}}}});
    const QString mensagem = QStringLiteral("<mensagem>");
    const struct {
        const char* nome;
        int layout;
        const char* modo;
        QStringList registro; // resultado, bytes, motivo; empty: no row
    } casos[] = {
        {"arquivo na porta", 840, "normal", {"impressa", "CX CX7   12,500\r\n", "-"}},
        {"impressora recusa", 840, "recusa", {"falhou", "CX CX7   12,500\r\n", mensagem}},
        {"dados sem linha", 841, "normal", {}},
        {"modo texto", 842, "normal", {"impressa", QStringLiteral("^XA^FDñ^FS^XZ\r\n"), "-"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Banco->Executa(QStringLiteral("delete from orvel_pcp.etiqueta_enviada"));
        Mensagens.Limpa();
        ImpressoraSimulada impressora(QLatin1String(c.modo));
        TEtiqueta e = Etiqueta(c.layout, impressora.Endereco());
        e.geraLoteEntrada = false;
        e.origem = TOrigemEtiqueta{7001, 0, 1};
        const auto fim = Executa(e);
        const QStringList linhas = Banco->Linhas(QStringLiteral(
            "select id_producao_automatica || '|' || id_layout_exp || '|' || impressora || '|' || resultado || '|'"
            " || convert_from(zpl, 'UTF8') || '|' || coalesce(motivo, '-') from orvel_pcp.etiqueta_enviada"));
        if (c.registro.isEmpty()) {
            EXPECT_EQ(linhas, QStringList());
            continue;
        }
        QStringList esperado = c.registro;
        if (esperado[2] == mensagem)
            esperado[2] = Mensagens.Textos().value(0);
        EXPECT_EQ(linhas, QStringList{QStringLiteral("7001|%1|%2|").arg(c.layout).arg(impressora.Endereco()) +
                                      esperado.join(QLatin1Char('|'))});
        // What is recorded as printed is what the printer received.
        if (esperado[0] == QLatin1String("impressa"))
            EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{esperado[1].toUtf8()});
    }
}
