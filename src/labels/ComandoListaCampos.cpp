/*
 * Builds the SQL text of field-list label layouts and turns result rows into print lines.
 * ExpressaoColunaLayout gives one aliased column expression per field: constants go through
 * LiteralSql, column names through IdentificadorSql, and only digits may go into the alias or the
 * width. ComandoListaCampos wraps those expressions around the data statement. For a returned row,
 * RotulosUnicos makes the labels distinct, LinhasDaLinhaResultado joins the values of each label
 * group into one line, and BytesArquivoImpressao writes the lines as Windows-1252 ended by CR LF.
 */
#include "ComandoListaCampos.h"

#include "Excecoes.h"
#include "PaginaWindows1252.h"
#include "U_ORVEL.h"

#include <QSet>

namespace {

const QString kUnicode = QStringLiteral("UNICODE");

// An empty text is not a number, so NumeroSql rejects an empty ordem or width.
bool SoDigitos(const QString& texto) {
    if (texto.isEmpty())
        return false;
    for (const QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Both are spliced into the statement as written (the alias, the width): only a plain number may
// go in.
QString NumeroSql(const QString& texto, const char* oQue) {
    // Throws rather than passing the text on, so nothing but digits can reach the alias or the
    // RPAD width.
    if (!SoDigitos(texto))
        throw Exception(
            QStringLiteral("%1 inválido no campo do layout: \"%2\"").arg(QLatin1String(oQue), texto));
    return texto;
}

} // namespace

bool CampoDeColuna(const TCampoLayout& campo) {
    return campo.tipo == QLatin1String("V") || campo.tipo == QLatin1String("U");
}

bool CampoUnicode(const TCampoLayout& campo) {
    return campo.tipo == QLatin1String("U");
}

QString LiteralSql(const QString& texto) {
    if (texto.isEmpty())
        return QStringLiteral("NULL");
    QString t = texto;
    // Doubling each quote keeps the text one literal: it's becomes 'it''s'.
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString IdentificadorSql(const QString& nome) {
    QString t = nome;
    // A name such as a"b becomes "a""b", still a single identifier.
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString ToCharNumeroVirgula(const QString& valor, const QString& mascara) {
    // D and G outside double-quoted text become PostgreSQL's fixed "." and ","; then the result's
    // two characters trade places.
    QString traduzida;
    traduzida.reserve(mascara.size());
    bool entreAspas = false, troca = false;
    for (const QChar c : mascara) {
        // The double quote itself is copied into the mask, so quoted text stays quoted text for
        // TO_CHAR.
        if (c == QLatin1Char('"'))
            entreAspas = !entreAspas;
        // Lower-case d and g count too: "9g990d00" becomes "9,990.00" and sets the swap.
        if (!entreAspas && (c == QLatin1Char('D') || c == QLatin1Char('d'))) {
            traduzida += QLatin1Char('.');
            troca = true;
        } else if (!entreAspas && (c == QLatin1Char('G') || c == QLatin1Char('g'))) {
            traduzida += QLatin1Char(',');
            troca = true;
        } else {
            traduzida += c;
        }
    }
    const QString toChar =
        QStringLiteral("TO_CHAR(") + valor + QStringLiteral(", ") + LiteralSql(traduzida) + QLatin1Char(')');
    if (!troca)
        return toChar;
    // TRANSLATE swaps both characters in one pass, so "1,234.50" becomes "1.234,50" and no
    // character is swapped twice.
    return QStringLiteral("TRANSLATE(") + toChar + QStringLiteral(", '.,', ',.')");
}

QString ExpressaoColunaLayout(const TCampoLayout& campo, TTipoValorCampo tipo, const QString& coluna) {
    // A field of any other kind is a constant whatever type the data statement reports.
    if (!CampoDeColuna(campo))
        tipo = TTipoValorCampo::Constante;
    if (tipo == TTipoValorCampo::Outro)
        return QString();

    // For ordem "3" and kind "U" the alias is " AS X3UNICODE".
    const QString alias = QStringLiteral(" AS X") + NumeroSql(campo.ordemRegistro, "Ordem do registro") +
                          (CampoUnicode(campo) ? kUnicode : QString());
    const QString q = IdentificadorSql(coluna);
    const QString t = LiteralSql(campo.conteudo);
    const QString f = LiteralSql(campo.formato);
    auto apara = [](const QString& e) { return QStringLiteral("TRIM(") + e + QLatin1Char(')'); };

    QString valor; // the field's value before padding
    switch (tipo) {
    case TTipoValorCampo::Constante:
        valor = t;
        break;
    case TTipoValorCampo::Numero:
        // A fixed record pads the number without the blank to_char leaves for the sign.
        valor = ToCharNumeroVirgula(q, campo.formato);
        // Trimming before RPAD keeps to_char's sign blank from taking one of the field's width
        // positions.
        if (campo.fixo && !campo.eliminaEspacoVazio)
            valor = apara(valor);
        break;
    case TTipoValorCampo::Data:
        valor = QStringLiteral("TO_CHAR(") + q + QStringLiteral(", ") + f + QLatin1Char(')');
        break;
    case TTipoValorCampo::Texto:
        valor = q;
        break;
    case TTipoValorCampo::Outro:
        return QString();
    }

    // Trimming wins over a fixed record: such a field is never padded.
    if (campo.eliminaEspacoVazio)
        return QLatin1Char(' ') + apara(valor) + alias;
    if (campo.fixo)
        return QStringLiteral(" RPAD(") + valor + QStringLiteral(", ") + NumeroSql(campo.tamanho, "Tamanho") +
               QLatin1Char(')') + alias;
    if (tipo == TTipoValorCampo::Constante)
        return valor + alias;
    return QLatin1Char(' ') + valor + alias;
}

QString ComandoListaCampos(const QStringList& expressoes, const QString& comandoDados) {
    // The data statement ends on a line of its own, so a comment on its last line cannot hide the
    // parenthesis; PostgreSQL wants a name for the subquery.
    const QString de = QStringLiteral("(") + comandoDados + QStringLiteral("\n) DADOS_LAYOUT");
    if (expressoes.isEmpty())
        return QStringLiteral("SELECT NULL LINHA FROM ") + de;
    return QStringLiteral("SELECT ") + expressoes.join(QStringLiteral(", \r")) + QStringLiteral("   FROM ") +
           de;
}

QStringList RotulosUnicos(const QStringList& rotulos) {
    QStringList unicos;
    unicos.reserve(rotulos.size());
    QSet<QString> usados;
    for (const QString& r : rotulos) {
        QString nome = r;
        // Labels "A", "a", "A" give "A", "a_1", "A_2": each suffix is tried until its upper-case
        // form is unused.
        for (int i = 1; usados.contains(nome.toUpper()); ++i)
            nome = r + QLatin1Char('_') + QString::number(i);
        // The suffixed name is recorded too, so a later label spelled "A_1" cannot take it again.
        usados.insert(nome.toUpper());
        unicos << nome;
    }
    return unicos;
}

QString GrupoDoRotulo(const QString& rotulo) {
    const qsizetype p = rotulo.indexOf(QLatin1Char('_'));
    return p < 0 ? rotulo : rotulo.left(p);
}

QString AparaBrancos(const QString& texto) {
    qsizetype inicio = 0, fim = texto.size();
    // Every code up to space counts as blank, so tabs, CR and LF are trimmed as well.
    while (inicio < fim && texto[inicio].unicode() <= ' ')
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= ' ')
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QStringList LinhasDaLinhaResultado(const QStringList& rotulos, const QStringList& valores) {
    QStringList linhas;
    QString linha, grupo;
    for (qsizetype i = 0; i < rotulos.size(); ++i) {
        const QString g = GrupoDoRotulo(rotulos[i]);
        // A line closes only when the group changes: labels X1, X1_1, X2 give the lines X1+X1_1
        // and X2. The same group appearing again later starts a new line.
        if (i > 0 && g != grupo) {
            linhas << AparaBrancos(linha);
            linha.clear();
        }
        grupo = g;
        linha += valores.value(i);
    }
    // With no labels the result has no lines at all, not one empty line.
    if (!rotulos.isEmpty())
        linhas << AparaBrancos(linha);
    return linhas;
}

QString TextoDaLinhaResultado(const QStringList& rotulos, const QStringList& valores) {
    QString texto;
    for (qsizetype i = 0; i < rotulos.size(); ++i)
        texto +=
            rotulos[i].contains(kUnicode) ? DecodificaHex(valores.value(i).toLatin1()) : valores.value(i);
    return texto;
}

QByteArray BytesArquivoImpressao(const QStringList& linhas) {
    QByteArray bytes;
    for (const QString& l : linhas)
        bytes += BytesWindows1252(l) + QByteArrayLiteral("\r\n");
    return bytes;
}
