/*
 * Supplies the data a label needs beyond its record: a formatted box number and the bind values
 * for a layout's SQL statement. FormataMascaraNumero fills a mask with digits and
 * FormataNumeroCaixa may append a three-digit factory code. GeraNumeroCaixa reads the line's
 * factory code, then the company's numbering format, draws the next box sequence value and formats
 * it. MontaParametros adds only the names the layout statement binds, computing each value lazily.
 * For internal labels it adds its own items, then the additional parameters the constructor
 * copied.
 */
#include "DadosEtiqueta.h"

#include "Excecoes.h"
#include "FormatoModulo.h"
#include "ParametrosNomeados.h"
#include "Query.h"
#include "U_EtiquetaZPL.h"
#include "U_ORVEL.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// QVariant has no constructor for Extended, so the value is carried as a double.
QVariant Real(Extended v) {
    return QVariant(double(v));
}

} // namespace

QString FormataMascaraNumero(const QString& mascara, double valor) {
    // Digits fill the placeholders from the right; what the mask cannot hold goes before its
    // leftmost placeholder, so a number is never cut.
    QString digitos = QString::number(qint64(std::llround(std::fabs(valor))));
    QString saida;
    qsizetype posicaoPrimeiro = -1; // where the leftmost placeholder's output starts in saida
    for (qsizetype i = mascara.size() - 1; i >= 0; --i) {
        const QChar m = mascara[i];
        if (m == QLatin1Char('0') || m == QLatin1Char('#')) {
            if (!digitos.isEmpty()) {
                saida.prepend(digitos.back());
                digitos.chop(1);
            } else if (m == QLatin1Char('0')) {
                saida.prepend(QLatin1Char('0'));
            }
            // Reset at every placeholder, then counted up by each literal prepended after it, so
            // it ends as the number of literals before the leftmost placeholder.
            posicaoPrimeiro = 0;
        } else {
            saida.prepend(m);
            if (posicaoPrimeiro >= 0)
                ++posicaoPrimeiro;
        }
    }
    // Leftover digits go where the leftmost placeholder's output begins: mask "0-00" with 1234
    // builds "2-34" with "1" left over, giving "12-34". A mask with no placeholder gets them
    // appended: "AB" with 7 gives "AB7".
    if (!digitos.isEmpty())
        saida.insert(posicaoPrimeiro < 0 ? saida.size() : posicaoPrimeiro, digitos);
    return saida;
}

QString FormataNumeroCaixa(const QString& formato, double sequencial, const QString* codigoFabrica) {
    QString numero = FormataMascaraNumero(formato, sequencial);
    if (codigoFabrica)
        numero += FormatFloat(QStringLiteral("000"), StrToFloat(*codigoFabrica));
    return numero;
}

TDadosEtiqueta::TDadosEtiqueta(TEtiqueta& etiqueta, QString banco, int quantidadeEtiquetasInternas)
    : etiqueta(etiqueta), FBanco(std::move(banco)), quantidadeEtiquetasInternas(quantidadeEtiquetasInternas) {
    // Only internal labels with an active dataset are copied; the loop leaves the caller's dataset
    // at its end.
    if (TQuery* q = etiqueta.Q_ParametrosAdicionais; etiqueta.etiquetaInterna && q && q->Active())
        for (q->First(); !q->Eof(); q->Next())
            FParametrosAdicionais.append({q->FieldByName(QStringLiteral("parametro")).AsString(),
                                          q->FieldByName(QStringLiteral("valor")).AsString()});
}

// ---- Box numbering -----------------------------------------------------------------------------

QString TDadosEtiqueta::GeraNumeroCaixa() {
    // A failure here is only logged; codigoFabricaCodBar keeps its earlier value and numbering
    // goes on. No row clears it.
    try {
        TQuery q(FBanco);
        q.SQL << QStringLiteral("select lp.codigo_fabrica from orvel_pcp.linha_producao lp")
              << QStringLiteral(" where lp.id_linha_producao = :id_linha_producao");
        q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(double(etiqueta.idLinhaProducao));
        q.Open();
        etiqueta.codigoFabricaCodBar = q.IsEmpty() ? QString() : q.Fields(0).AsString();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "número de caixa: código de fábrica não lido:" << e.Message();
    }

    try {
        const QVariant empresa =
            PesquisaValor(QStringLiteral("ORVEL_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                          QStringLiteral("ID_LINHA_PRODUCAO"), Real(etiqueta.idLinhaProducao));
        TQuery q(FBanco);
        q.SQL << QStringLiteral("select p.*, e.sif, p.imprime_empresa")
              << QStringLiteral("  from orvel_pcp.parametro_numero_etiqueta p")
              << QStringLiteral("  join orvel_fis.empresa e on p.codigo_empresa = e.codigo_empresa")
              << QStringLiteral(" where e.codigo_empresa = :codigo_empresa");
        // A null company is bound as SQL NULL, which matches no row, so the default format below
        // applies.
        if (empresa.isNull())
            q.ParamByName(QStringLiteral("codigo_empresa")).Clear();
        else
            q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(empresa.toDouble());
        q.Open();
        QString formato;
        bool imprimeEmpresa = false;
        if (!q.IsEmpty()) {
            formato = q.FieldByName(QStringLiteral("formato_numero_caixa")).AsString();
            imprimeEmpresa = q.FieldByName(QStringLiteral("imprime_empresa")).AsInteger() == 1;
        }
        // Eight zero placeholders: sequence 52 gives "00000052".
        if (formato.isEmpty())
            formato = QStringLiteral("00000000");
        // The sequence value is drawn only after the format is settled; any exception from here to
        // the return yields an empty number.
        const double sequencial = ProximoSequencial(QStringLiteral("ORVEL_PCP.SQ_NUMERO_CAIXA"));
        return FormataNumeroCaixa(formato, sequencial,
                                  imprimeEmpresa ? &etiqueta.codigoFabricaCodBar : nullptr);
    } catch (const Exception& e) {
        qCWarning(lcEtiquetas) << "número de caixa não gerado:" << e.Message();
        return QString();
    }
}

// ---- Layout parameters -------------------------------------------------------------------------

void TDadosEtiqueta::MontaParametros(TParametrosEtiquetaList& lista, const QString& sqlLayout) const {
    const QStringList binds = ConverteParametrosNomeados(sqlLayout).Parametros;
    const TEtiqueta& e = etiqueta;
    // Values are computed only for names the statement binds: some cost a look-up.
    auto add = [&](const char* nome, TFieldType tipo, const std::function<QVariant()>& valor) {
        // Names match the statement's binds without regard to case, and a value's lambda runs only
        // when its name is bound, so look-ups nobody binds cost nothing.
        if (binds.contains(QLatin1String(nome), Qt::CaseInsensitive))
            lista.Add(QLatin1String(nome), valor(), tipo);
    };
    auto tipo = [](const char* nome) { return TipoParametroEtiqueta(QLatin1String(nome)); };
    // The line's company when a line is set; otherwise the record's own company.
    auto empresaLinha = [&]() -> QVariant {
        if (e.idLinhaProducao != 0)
            return PesquisaValor(QStringLiteral("ORVEL_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                 QStringLiteral("ID_LINHA_PRODUCAO"), Real(e.idLinhaProducao));
        return e.codigoEmpresa;
    };

    add("ID_LOTE_ENTRADA", tipo("ID_LOTE_ENTRADA"), [&] { return e.idLoteEntrada; });
    add("NUMERO_CAIXA", tipo("NUMERO_CAIXA"), [&] { return QVariant(e.numeroCaixa); });
    add("ID_IDIOMA", tipo("ID_IDIOMA"), [&] { return e.idIdioma; });
    // Both the station column and the station name are upper-cased, so the look-up ignores case.
    add("MAQUINA", tipo("MAQUINA"), [&] {
        return PesquisaValor(QStringLiteral("ORVEL_PCP.PARAMETRO_BALANCA"),
                             QStringLiteral("ID_PARAMETRO_BALANCA"), QStringLiteral("UPPER(ESTACAO)"),
                             NomeEstacao().toUpper());
    });
    add("DATA_IMPRESSA", tipo("DATA_IMPRESSA"), [&] { return QVariant(e.dataImpressa); });
    add("DATA_PRODUCAO", tipo("DATA_PRODUCAO"), [&] { return QVariant(e.dataProducao); });
    // DATA is bound to the production date, like DATA_PRODUCAO; PESO below carries the net weight.
    add("DATA", tipo("DATA"), [&] { return QVariant(e.dataProducao); });
    add("PESO", tipo("PESO"), [&] { return Real(e.pesoLiquido); });
    add("NUMERO_LOTE", tipo("NUMERO_LOTE"), [&] { return QVariant(e.numeroLote); });
    add("DATA_VALIDADE", tipo("DATA_VALIDADE"), [&] { return QVariant(e.dataValidade); });
    add("QUANTIDADE", tipo("QUANTIDADE"), [&] { return QVariant(e.qtdPC); });
    add("CODIGO_PRODUTO", tipo("CODIGO_PRODUTO"), [&] { return QVariant(e.codigoProduto); });
    add("TARA_CAIXA", tipo("TARA_CAIXA"), [&] { return Real(e.taraCaixa); });
    add("TARA_EMBALAGEM", tipo("TARA_EMBALAGEM"), [&] { return Real(e.taraEmbalagem); });
    add("PESO_BRUTO", tipo("PESO_BRUTO"), [&] { return Real(e.pesoBruto); });
    add("PESO_LIQUIDO", tipo("PESO_LIQUIDO"), [&] { return Real(e.pesoLiquido); });
    add("SEQUENCIAL_PRODUTO", tipo("SEQUENCIAL_PRODUTO"), [&] { return QVariant(e.sequencialProduto); });
    add("CODIGO_EMPRESA", tipo("CODIGO_EMPRESA"), empresaLinha);
    // EMPRESA is skipped here for internal labels, which bind it to the product code below, so it
    // is added at most once.
    if (!e.etiquetaInterna)
        add("EMPRESA", tipo("EMPRESA"), empresaLinha);
    add("CLIENTE", tipo("CLIENTE"), [&] { return e.codigoCliente; });
    add("CODIGO_FABRICA", tipo("CODIGO_FABRICA"), [&] { return QVariant(e.codigoFabricaCodBar); });
    add("PRODUTO_SIMILAR", tipo("PRODUTO_SIMILAR"), [&] { return e.codigoProdutoSimilar; });
    add("SEQUENCIAL_PRODUTO_SIMILAR", tipo("SEQUENCIAL_PRODUTO_SIMILAR"),
        [&] { return e.sequencialProdutoSimilar; });
    add("ID_CARCACA_PESAGEM", tipo("ID_CARCACA_PESAGEM"), [&] { return e.idCarcacaPesagem; });
    add("CRACHA", tipo("CRACHA"), [&] { return QVariant(e.cracha); });
    add("DATA_ABATE", tipo("DATA_ABATE"), [&] { return e.dataAbate; });
    add("EMPRESA_CONECTADA", tipo("EMPRESA_CONECTADA"), [&] { return EmpresaAtual(); });
    add("ID_PALLET", tipo("ID_PALLET"), [&] { return e.idPallet; });
    add("ID_GANCHEIRA", tipo("ID_GANCHEIRA"), [&] { return e.idGancheira; });
    add("BANDA", tipo("BANDA"), [&] { return QVariant(e.banda); });
    add("RASTREABILIDADE", tipo("RASTREABILIDADE"), [&] { return QVariant(e.rastreabilidade); });
    add("ID_TABELA_PCP", tipo("ID_TABELA_PCP"), [&] { return e.idTabelaPcp; });
    add("ID_ITEM_TABELA_PCP", tipo("ID_ITEM_TABELA_PCP"), [&] { return e.idItemTabelaPcp; });
    if (e.etiquetaInterna) {
        // REPRESENTANTE and QUANTIDADE_ETIQUETAS both carry the number of internal labels
        // requested.
        add("REPRESENTANTE", TFieldType::ftInteger, [&] { return QVariant(quantidadeEtiquetasInternas); });
        add("QUANTIDADE_ETIQUETAS", TFieldType::ftInteger,
            [&] { return QVariant(quantidadeEtiquetasInternas); });
        // On internal labels EMPRESA carries the product code.
        add("EMPRESA", TFieldType::ftString, [&] { return QVariant(e.codigoProduto); });
        add("CODIGO_BARRA", TFieldType::ftString, [&] { return QVariant(e.codigoBarrasEtiquetaInterna); });
        // Additional parameters are added as strings whether or not the statement binds them,
        // after every other item.
        for (const auto& [nome, valor] : FParametrosAdicionais)
            lista.Add(nome, valor, TFieldType::ftString);
    }
}
