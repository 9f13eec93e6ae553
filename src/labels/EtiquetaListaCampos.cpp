/*
 * Builds and prints labels whose layout is a list of fields over a data statement. Imprime chooses
 * the data statement (the label's fixed SQL, or else the layout header's).
 * MontaParametrosListaCampos, through ValoresParametros, takes the values that statement binds
 * from the label record. GeraConteudoListaCampos opens the data statement to learn its column
 * types, turns each layout field into a column expression, runs the statement built over the data
 * and turns its rows into print-file lines or one text. The job's impressaodll flag picks the
 * mode: text goes straight out through EnviaTexto, lines go to a print file for the port or the
 * spooler.
 */
#include "EtiquetaListaCampos.h"

#include "ArquivoImpressao.h"
#include "EntradaProducaoEtiqueta.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "ParametrosNomeados.h"
#include "Query.h"
#include "SaidaImpressora.h"
#include "Etiqueta.h"
#include "U_ORVEL.h"

#include <QHash>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// Integer and real columns both become numbers; a column of kind Outro falls out of the switch and
// gives Outro.
TTipoValorCampo TipoValor(TQuery::TTipoCampo tipo) {
    switch (tipo) {
    case TQuery::TTipoCampo::Inteiro:
    case TQuery::TTipoCampo::Real:
        return TTipoValorCampo::Numero;
    case TQuery::TTipoCampo::DataHora:
        return TTipoValorCampo::Data;
    case TQuery::TTipoCampo::Texto:
        return TTipoValorCampo::Texto;
    case TQuery::TTipoCampo::Outro:
        break;
    }
    return TTipoValorCampo::Outro;
}

using TValorParametro = QVariant (*)(const TEtiqueta&);

// The company of the label's line; a line without one (or no line) gives the record's company.
QVariant EmpresaDaLinha(const TEtiqueta& e) {
    // Looks up the company of the production line, with the label's line id passed as a double.
    const QVariant linha =
        PesquisaValor(QStringLiteral("ORVEL_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                      QStringLiteral("ID_LINHA_PRODUCAO"), double(e.idLinhaProducao));
    // A blank or empty look-up falls back to the record's company. For example, a line whose
    // CODIGO_EMPRESA is "  " gives e.codigoEmpresa.
    return TextoDoValor(linha).trimmed().isEmpty() ? e.codigoEmpresa : linha;
}

// Where each parameter a field-list statement binds takes its value from; the type is the
// parameter table's (TipoParametroListaCampos).
const QHash<QString, TValorParametro>& ValoresParametros() {
    // The table is built once, on the first call. CODIGO_EMPRESA and EMPRESA share one look-up,
    // and MAQUINA and EMPRESA_CONECTADA ignore the label entirely.
    static const QHash<QString, TValorParametro> valores = {
        {QStringLiteral("ID_LOTE_ENTRADA"), [](const TEtiqueta& e) { return e.idLoteEntrada; }},
        {QStringLiteral("NUMERO_CAIXA"), [](const TEtiqueta& e) { return QVariant(e.numeroCaixa); }},
        {QStringLiteral("ID_IDIOMA"), [](const TEtiqueta& e) { return e.idIdioma; }},
        {QStringLiteral("MAQUINA"),
         [](const TEtiqueta&) {
             // Finds this station's scale parameter, comparing the station name in upper case on
             // both sides, so the stored name's case does not matter.
             return PesquisaValor(QStringLiteral("ORVEL_PCP.PARAMETRO_BALANCA"),
                                  QStringLiteral("ID_PARAMETRO_BALANCA"), QStringLiteral("UPPER(ESTACAO)"),
                                  NomeEstacao().toUpper());
         }},
        {QStringLiteral("DATA_IMPRESSA"), [](const TEtiqueta& e) { return QVariant(e.dataImpressa); }},
        {QStringLiteral("DATA_PRODUCAO"), [](const TEtiqueta& e) { return QVariant(e.dataProducao); }},
        {QStringLiteral("PESO"), [](const TEtiqueta& e) { return QVariant(double(e.pesoLiquido)); }},
        {QStringLiteral("NUMERO_LOTE"), [](const TEtiqueta& e) { return QVariant(e.numeroLote); }},
        {QStringLiteral("DATA_VALIDADE"), [](const TEtiqueta& e) { return QVariant(e.dataValidade); }},
        {QStringLiteral("QUANTIDADE"), [](const TEtiqueta& e) { return QVariant(e.qtdPC); }},
        {QStringLiteral("CODIGO_PRODUTO"), [](const TEtiqueta& e) { return QVariant(e.codigoProduto); }},
        {QStringLiteral("TARA_CAIXA"), [](const TEtiqueta& e) { return QVariant(double(e.taraCaixa)); }},
        {QStringLiteral("TARA_EMBALAGEM"),
         [](const TEtiqueta& e) { return QVariant(double(e.taraEmbalagem)); }},
        {QStringLiteral("PESO_BRUTO"), [](const TEtiqueta& e) { return QVariant(double(e.pesoBruto)); }},
        {QStringLiteral("PESO_LIQUIDO"), [](const TEtiqueta& e) { return QVariant(double(e.pesoLiquido)); }},
        {QStringLiteral("SEQUENCIAL_PRODUTO"),
         [](const TEtiqueta& e) { return QVariant(e.sequencialProduto); }},
        {QStringLiteral("CODIGO_EMPRESA"), EmpresaDaLinha},
        {QStringLiteral("EMPRESA"), EmpresaDaLinha},
        {QStringLiteral("CLIENTE"), [](const TEtiqueta& e) { return e.codigoCliente; }},
        {QStringLiteral("CODIGO_FABRICA"),
         [](const TEtiqueta& e) { return QVariant(e.codigoFabricaCodBar); }},
        {QStringLiteral("PRODUTO_SIMILAR"), [](const TEtiqueta& e) { return e.codigoProdutoSimilar; }},
        {QStringLiteral("SEQUENCIAL_PRODUTO_SIMILAR"),
         [](const TEtiqueta& e) { return e.sequencialProdutoSimilar; }},
        {QStringLiteral("ID_CARCACA_PESAGEM"), [](const TEtiqueta& e) { return e.idCarcacaPesagem; }},
        {QStringLiteral("CRACHA"), [](const TEtiqueta& e) { return QVariant(e.cracha); }},
        {QStringLiteral("DATA_ABATE"), [](const TEtiqueta& e) { return e.dataAbate; }},
        {QStringLiteral("EMPRESA_CONECTADA"), [](const TEtiqueta&) { return EmpresaAtual(); }},
        {QStringLiteral("ID_PALLET"), [](const TEtiqueta& e) { return e.idPallet; }},
        {QStringLiteral("ID_GANCHEIRA"), [](const TEtiqueta& e) { return e.idGancheira; }},
        {QStringLiteral("BANDA"), [](const TEtiqueta& e) { return QVariant(e.banda); }},
    };
    return valores;
}

} // namespace

QString MontaColunaLayout(const TCampoLayout& campo, const TQuery& dados, bool& impressaodll) {
    // Only this line sets impressaodll; it is never cleared here, so a single Unicode field
    // switches the whole label to text mode.
    if (CampoUnicode(campo))
        impressaodll = true;
    // A field that is not a column becomes a constant expression and needs no column of the data
    // statement.
    if (!CampoDeColuna(campo))
        return ExpressaoColunaLayout(campo, TTipoValorCampo::Constante);
    const int i = dados.IndiceCampo(campo.conteudo);
    // A missing column stops the whole label; Imprime catches it as a layout error and cancels the
    // label.
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(campo.conteudo));
    // The statement over the data names the column as the server spells it: an unquoted alias the
    // layout writes in upper case is lower case there.
    return ExpressaoColunaLayout(campo, TipoValor(dados.TipoCampo(i)), dados.NomeCampoServidor(i));
}

TConteudoListaCampos GeraConteudoListaCampos(const QString& banco, double idLayout,
                                             const QString& comandoDados,
                                             const TParametrosEtiquetaList& parametros, bool& impressaodll) {
    TConteudoListaCampos conteudo;
    // The named binds of the data statement, in order. The same list binds both statements and is
    // reported when no row comes back.
    conteudo.binds = ConverteParametrosNomeados(comandoDados).Parametros;

    // The data statement is opened first: its columns' types decide each field's expression.
    TQuery dados(banco);
    dados.SQL << comandoDados;
    LigaParametrosEtiqueta(dados, conteudo.binds, parametros, idLayout);
    // Opening runs the statement once so that MontaColunaLayout can read each column's type and
    // server name.
    dados.Open();

    QStringList expressoes;
    {
        TQuery campos(banco);
        campos.PreparaNoServidor = true; // once per label
        campos.SQL
            << QStringLiteral(
                   "SELECT r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM,")
            << QStringLiteral(
                   "       l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO")
            << QStringLiteral("  FROM ORVEL_VEN.LAYOUT_EXP_CAMPO l")
            << QStringLiteral("  JOIN orvel_ven.layout_exp_registro r ON l.id_layout_exp_registro = "
                              "r.id_layout_exp_registro")
            << QStringLiteral(" WHERE r.id_layout_exp = :id_layout_exp")
            // The keys only settle ties, so that a layout prints the same way every time.
            << QStringLiteral(" ORDER BY r.ordem, l.ordem, r.id_layout_exp_registro, l.id_layout_exp_campo");
        // The layout id is bound as a float, matching the double it arrives as.
        campos.ParamByName(QStringLiteral("id_layout_exp")).SetAsFloat(idLayout);
        campos.Open();
        for (campos.First(); !campos.Eof(); campos.Next()) {
            TCampoLayout c;
            c.ordemRegistro = campos.FieldByName(QStringLiteral("ordem_registro")).AsString();
            c.fixo = campos.FieldByName(QStringLiteral("FIXO")).AsInteger() == 1;
            c.tipo = campos.FieldByName(QStringLiteral("TIPO")).AsString();
            c.formato = campos.FieldByName(QStringLiteral("FORMATO")).AsString();
            c.tamanho = campos.FieldByName(QStringLiteral("TAMANHO")).AsString();
            c.conteudo = campos.FieldByName(QStringLiteral("CONTEUDO")).AsString();
            c.eliminaEspacoVazio =
                campos.FieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).AsInteger() == 1;
            const QString expressao = MontaColunaLayout(c, dados, impressaodll);
            // A field that yields no expression is skipped, so the built statement gets no blank
            // column.
            if (!expressao.isEmpty())
                expressoes << expressao;
        }
    }
    // The data statement is closed before the built statement runs, because that statement embeds
    // comandoDados again.
    dados.Close();

    TQuery saida(banco);
    saida.SQL << ComandoListaCampos(expressoes, comandoDados);
    // The built statement contains the data statement, so it needs the same binds bound a second
    // time.
    LigaParametrosEtiqueta(saida, conteudo.binds, parametros, idLayout);
    saida.Open();
    // With no row, linhas and texto stay empty, and Imprime reports the binds instead of printing.
    conteudo.temLinhas = !saida.IsEmpty();

    // Values are read by position against these labels, so entry i of rotulos pairs with field i
    // of each row.
    const QStringList rotulos = RotulosUnicos(saida.FieldNames());
    QStringList valores;
    for (saida.First(); !saida.Eof(); saida.Next()) {
        // Cleared for each row, so a row's values line up with rotulos from index 0.
        valores.clear();
        for (int i = 0; i < rotulos.size(); ++i)
            valores << saida.Fields(i).AsString();
        // Each row starts its own lines (the layouts in use give one row per label).
        if (impressaodll)
            conteudo.texto += TextoDaLinhaResultado(rotulos, valores);
        else
            conteudo.linhas += LinhasDaLinhaResultado(rotulos, valores);
    }
    return conteudo;
}

// Each bind goes on its own '\r'-ended line, and a bind with no parameter shows an empty value.
// For example, binds {ID_LOTE_ENTRADA, PESO} give two lines, then "Total parametros: 2".
QString MensagemSemLinhas(double idLayout, const QStringList& binds,
                          const TParametrosEtiquetaList& parametros) {
    QString m = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") +
                FloatToStr(idLayout) + QStringLiteral(") ! Parametros: ");
    for (const QString& bind : binds) {
        const PParametrosEtiqueta p = parametros.GetParam(bind);
        m += bind + QStringLiteral(" = ") + (p ? TextoParametroEtiqueta(*p) : QString()) + QLatin1Char('\r');
    }
    return m + QStringLiteral("Total parametros: ") + QString::number(binds.size());
}

void MontaParametrosListaCampos(TParametrosEtiquetaList& lista, const TEtiqueta& etiqueta,
                                const QStringList& binds) {
    for (const QString& bind : binds) {
        TFieldType tipo = TFieldType::ftString;
        // The name is upper-cased, so a bind written in lower case still matches the table keys.
        const QString nome = bind.toUpper();
        // Values are computed only for names the statement binds: some cost a look-up.
        if (lista.GetParam(nome) || !TipoParametroListaCampos(nome, tipo))
            continue;
        // A name the parameter table types but ValoresParametros lacks is left out of the list.
        if (const TValorParametro valor = ValoresParametros().value(nome))
            lista.Add(nome, valor(etiqueta), tipo);
    }
}

// ---- The job's branch --------------------------------------------------------------------------

TEtiquetaListaCampos::TEtiquetaListaCampos(TTrabalhoListaCampos trabalho) : T(std::move(trabalho)) {}

// Returns whether the text reached the printer; the optional callback is told in either case.
bool TEtiquetaListaCampos::EnviaTexto(const QString& texto) {
    const TEtiqueta& e = *T.etiqueta;
    // A TCP printer is asked how it is first, as for every ZPL label, when the station says so.
    const bool consultaStatus =
        ClassificaPorta(e.portaImpressora) == TClassePorta::Tcp && LeImpressoraEstacao().consultaStatus;
    try {
        EnviaTextoImpressora(texto, e.portaImpressora, consultaStatus);
    } catch (const Exception& erro) {
        // The label's own failure: not shown, not cancelled.
        qCWarning(lcEtiquetas) << "etiqueta em modo texto não enviada:" << erro.Message();
        if (T.TextoEnviado)
            T.TextoEnviado(texto, erro.Message());
        return false;
    }
    if (T.TextoEnviado)
        T.TextoEnviado(texto, QString());
    return true;
}

TEtiquetaListaCampos::TResultado TEtiquetaListaCampos::Imprime(double idLayout,
                                                               const TCabecalhoLayout& cabecalho) {
    const TEtiqueta& e = *T.etiqueta;
    // This refers to the job's own flag, so the mode that GeraConteudoListaCampos sets is what the
    // job sees.
    bool& impressaodll = *T.impressaodll;
    const QString id = FloatToStr(idLayout);
    TResultado resultado;
    TArquivoImpressao arquivo;
    QString cancelamento; // the reason of the first failure, when the label did not come out

    try {
        // The file is created first, so the removal at the end covers every path that gets there.
        arquivo.Cria(e.numeroCaixa);
        if (cabecalho.ativo == 0) {
            T.Mensagem(QStringLiteral("O Layout Informado(") + id +
                           QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                       20, false);
            // The layout is inactive: after the message, EAbort leaves the build with the file
            // unwritten.
            throw EAbort();
        }
        const QString comando =
            e.sqlFixaImpressao.trimmed().isEmpty() ? cabecalho.sql : e.sqlFixaImpressao.trimmed();
        TParametrosEtiquetaList parametros;
        // Parameters are built only for the binds of the statement that will actually run.
        MontaParametrosListaCampos(parametros, e, ConverteParametrosNomeados(comando).Parametros);
        const TConteudoListaCampos conteudo =
            GeraConteudoListaCampos(T.banco, idLayout, comando, parametros, impressaodll);
        if (!conteudo.temLinhas) {
            const QString mensagem = MensagemSemLinhas(idLayout, conteudo.binds, parametros);
            T.Mensagem(mensagem, 20, true);
            // With no row, the label is cancelled with the no-row reason and the message.
            // defineEtiquetaImpressa false tells the job not to mark the label as printed, and
            // impressa stays false.
            cancelamento = MotivoCancelamento::LayoutSemLinha + mensagem;
            resultado.defineEtiquetaImpressa = false;
        } else if (impressaodll) {
            // Text mode writes no file, so the port and spooler step below is skipped.
            resultado.impressa = EnviaTexto(conteudo.texto);
        } else {
            arquivo.Grava(BytesArquivoImpressao(conteudo.linhas));
            // This is provisional: the printer's return code below replaces it.
            resultado.impressa = true;
        }
    } catch (const Exception& erro) {
        // Any failure while building names the layout header's id and description, then the error.
        const QString mensagem =
            QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") + cabecalho.id +
            QStringLiteral(" - ") + cabecalho.descricao + QStringLiteral("!\r\r") + erro.Message();
        T.Mensagem(mensagem, 9, true);
        cancelamento = MotivoCancelamento::ErroLayout + mensagem;
        resultado.impressa = false;
    }
    // Only one of the two failure paths sets cancelamento, so the label is cancelled at most once
    // here.
    if (!cancelamento.isEmpty())
        T.CancelaEtiqueta(cancelamento);

    // The layout is stamped as used even when printing failed, but never for layout id 0.
    if (idLayout != 0)
        MarcaUsoLayout(T.banco, idLayout);
    // Only a file that was written goes to the printer: a label stopped before is already cancelled.
    if (!impressaodll && arquivo.Gravado()) {
        // Both routines report success as 0; a spooled label passes an empty printer name.
        const int r = e.usaSpoolImpressora ? T.ImprimeArquivoSpooler(arquivo.Caminho(), QString())
                                           : T.ImprimeArquivoPorta(arquivo.Caminho(), e.portaImpressora);
        resultado.impressa = r == 0;
        if (!resultado.impressa)
            T.CancelaEtiqueta(MotivoCancelamento::FalhaImpressao);
    }
    // The slaughter record says its label was printed only when one went out.
    if (resultado.impressa && e.setaImpressaoClassificacaoFinalRastreabilidade && !e.cracha.trimmed().isEmpty())
        T.MarcaImpressaoRegistroAbate();
    // The print file is removed on every path that reaches this point, whether or not it was
    // written.
    arquivo.Remove();
    // Reset, so the next label starts in line mode unless its own layout has a Unicode field.
    impressaodll = false;
    return resultado;
}
