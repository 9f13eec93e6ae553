// The error pre-label of a refused box against the printer simulator: what the label job is asked
// for (layout of the box's line or, before a box named one, of the station's line; language 14 by
// default; the station's printer port as it is), and the wait that ends on the station's limit or
// the engine's stop request.
#include "EtiquetaErro.h"
#include "BancoDeTeste.h"
#include "LinhaProducao.h"
#include "ServicoMensagens.h"
#include "SqlEstacao.h"
#include "U_GeraEtiquetaProducao.h"

#include "../labels/ImpressoraSimulada.h"

#include <QRegularExpression>

#include <atomic>

namespace {

class EtiquetaDeErro : public TesteComBancoDemo {
  protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        // A layout that prints what the job was asked for; line 1's error labels use it.
        Banco->Executa(QStringLiteral(
            "insert into orvel_ven.layout_exp (id_layout_exp, descricao, tipo, sql, ativo, novo_layout, "
            "layout_etiqueta)"
            " values (900, 'Teste', 'ZPL', 'select cast(:ID_IDIOMA as text) idioma, cast(:NUMERO_CAIXA as "
            "text) caixa', 1, 1,"
            " '^XA^FDidioma=<<IDIOMA>>;caixa=<<CAIXA>>^FS^XZ');"
            "update orvel_pcp.linha_producao set id_layout_pre_etq_erro = 900 where id_linha_producao = 1"));
        Contexto = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO"));
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    // An error row of the box, as the engine's error path writes it; its id names the box.
    QString LinhaDeErro(const QString& mensagem) {
        return Banco->Valor(
            QStringLiteral("insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta,"
                           " string_plc, mensagem_erro) values (5, 50001, 'leitura', '%1')"
                           " returning id_producao_automatica")
                .arg(mensagem));
    }
    void Porta(const QString& porta) {
        Contexto.ParametrosProducao.Define(QStringLiteral("PORTA_IMPRESSORA_1"), porta);
    }

    TServicoMensagensRegistro Mensagens;
    TContextoEstacao Contexto;
    TLinhaProducao Linha;
    std::atomic<bool> Parar{false};
};

TEST_F(EtiquetaDeErro, RegistroDoPedidoAoTrabalho) {
    Porta(QStringLiteral("  127.0.0.1:9100 "));
    TEtiquetaErro etiqueta(Contexto, Linha, Parar, 60000);
    // Before a box named its line: the station's line (5) gives the layout.
    TEtiqueta e = etiqueta.MontaEtiqueta(1, 0, QStringLiteral("77"));
    EXPECT_TRUE(e.imprimeTesteira);
    EXPECT_TRUE(e.usaSpoolImpressora);
    EXPECT_FALSE(e.geraLoteEntrada || e.validaTesteira || e.atualizaPrateleira || e.validaPeso ||
                 e.validaPcPrdRastreabilidade);
    EXPECT_EQ(e.atualizaLoteAbate, 0);
    EXPECT_EQ(e.sqlFixaImpressao, QString());
    EXPECT_EQ(e.portaImpressora, QStringLiteral("127.0.0.1:9100"));
    EXPECT_EQ(e.idLayoutImpressao, 103);
    EXPECT_EQ(e.idLayoutImpressaoSecundaria, 0);
    EXPECT_EQ(e.codigoEmpresa.toInt(), 1);
    EXPECT_EQ(e.idIdioma.toDouble(), 14);
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_EQ(e.numeroCaixa, QStringLiteral("77"));
    EXPECT_EQ(e.dataBaseName, QStringLiteral("data_base"));
    EXPECT_EQ(e.nomeTerminal, QStringLiteral("ORVEL-DEMO"));
    EXPECT_EQ(e.idLinhaProducao, 0); // nothing of the box's own goes on an error label
    EXPECT_EQ(e.codigoProduto, QString());
    // Once a box named its line, that line's layout.
    ASSERT_TRUE(Linha.Abre(1));
    e = etiqueta.MontaEtiqueta(2, 3, QStringLiteral("78"));
    EXPECT_EQ(e.idLayoutImpressao, 900);
    EXPECT_EQ(e.idIdioma.toDouble(), 3);
    EXPECT_EQ(e.qtdEtiquetas, 2);
}

TEST_F(EtiquetaDeErro, IdiomaZeroPedeOQuatorzeOutroPassaComoE) {
    ImpressoraSimulada impressora;
    Porta(impressora.Endereco());
    ASSERT_TRUE(Linha.Abre(1));
    TEtiquetaErro etiqueta(Contexto, Linha, Parar, 60000);
    struct {
        double idioma;
        QByteArray esperado;
    } casos[] = {{0, "idioma=14;"}, {2, "idioma=2;"}};
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.idioma);
        const QString id = LinhaDeErro(QStringLiteral("ERROR_0006: Código sem ordem de produção"));
        EXPECT_TRUE(etiqueta.ImpressaoErro(1, caso.idioma, id));
        const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(++n);
        ASSERT_EQ(trabalhos.size(), n);
        EXPECT_TRUE(trabalhos.last().contains(caso.esperado)) << trabalhos.last().toStdString();
        EXPECT_TRUE(trabalhos.last().contains("caixa=" + id.toLatin1() + "^FS"))
            << trabalhos.last().toStdString();
    }
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('\n').toStdString();
}

// The demo plant's error layout: the box, the code and text, the time and the line.
TEST_F(EtiquetaDeErro, PreEtiquetaDeErroDaPlantaDemo) {
    ImpressoraSimulada impressora;
    Porta(impressora.Endereco());
    TEtiquetaErro etiqueta(Contexto, Linha, Parar, 60000);
    const QString id = LinhaDeErro(QStringLiteral("ERROR_0008: Peso abaixo do permitido"));
    ASSERT_TRUE(etiqueta.ImpressaoErro(1, 0, id));
    const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(1);
    ASSERT_EQ(trabalhos.size(), 1);
    const QString zpl = QString::fromUtf8(trabalhos[0]);
    for (const QString& parte :
         {QStringLiteral("^FDERROR_0008^FS"), QStringLiteral("Peso abaixo do permitido"),
          QStringLiteral("Caixa: 50001"), QStringLiteral("Linha 5 - Balança e leitor serial"),
          QStringLiteral("^FD") + id + QStringLiteral("^FS")})
        EXPECT_TRUE(zpl.contains(parte)) << parte.toStdString() << "\n" << zpl.toStdString();
    EXPECT_TRUE(zpl.contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"))))
        << zpl.toStdString();
}

// An empty port reaches the job as it is; the job cannot print there, which the label reports.
TEST_F(EtiquetaDeErro, PortaVaziaPassaAoTrabalhoQueNaoImprime) {
    Porta(QStringLiteral("   "));
    TEtiquetaErro etiqueta(Contexto, Linha, Parar, 60000);
    EXPECT_EQ(etiqueta.MontaEtiqueta(1, 0, QStringLiteral("1")).portaImpressora, QString());
    EXPECT_FALSE(etiqueta.ImpressaoErro(
        1, 0, LinhaDeErro(QStringLiteral("ERROR_0002: Não leitura de peso na balança"))));
    EXPECT_EQ(Mensagens.Mensagens().size(), 1) << Mensagens.Textos().join('\n').toStdString();
}

// A line that asks for error labels without naming a layout prints nothing and asks nobody.
TEST_F(EtiquetaDeErro, LinhaSemLayoutDeErroNaoImprime) {
    ImpressoraSimulada impressora;
    Porta(impressora.Endereco());
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set id_layout_pre_etq_erro = null"));
    Contexto = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO"));
    Porta(impressora.Endereco());
    TEtiquetaErro etiqueta(Contexto, Linha, Parar, 60000);
    EXPECT_FALSE(etiqueta.ImpressaoErro(1, 0, LinhaDeErro(QStringLiteral("ERROR_0002: x"))));
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('\n').toStdString();
    EXPECT_TRUE(impressora.Trabalhos().isEmpty());
}

// A printer that never takes the label (accepts the connection, never reads, answers nor closes):
// the wait ends at the station's limit, and at once on the engine's stop request.
TEST_F(EtiquetaDeErro, ImpressoraQueNuncaTerminaDaFalsoNoLimiteOuNaParada) {
    ImpressoraSimulada impressora(QStringLiteral("trava"));
    Porta(impressora.Endereco());
    {
        TEtiquetaErro etiqueta(Contexto, Linha, Parar, 1000);
        EXPECT_FALSE(etiqueta.ImpressaoErro(1, 0, LinhaDeErro(QStringLiteral("ERROR_0002: x"))));
    }
    {
        // A limit the test's own timeout would not outlast: only the stop request can end this wait.
        Parar = true;
        TEtiquetaErro etiqueta(Contexto, Linha, Parar, 600000);
        EXPECT_FALSE(etiqueta.ImpressaoErro(1, 0, LinhaDeErro(QStringLiteral("ERROR_0002: x"))));
    }
    // Both jobs are still waiting on the printer (they were asked to stop): they end at the printer
    // output's own limits.
    EXPECT_TRUE(TGeraEtiquetaTesteira::TerminaTodos(30000));
}

} // namespace
