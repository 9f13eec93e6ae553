#pragma once
// Field-list label layouts as text work: the column expression of each field, the SELECT that wraps
// the layout's data statement, and the lines (or the one text) a result row becomes. Nothing here
// touches the database or a file; EtiquetaListaCampos runs the statements.
//
// Every field of a record yields one column aliased X<ordem of the record> (X<ordem>UNICODE for
// a field of kind "U"). Repeated labels are made unique with "_1", "_2", ... and a column's group
// is its label up to the first underscore, so the columns of one record, and of consecutive
// records with the same ordem, form one line.
//
// Numbers are formatted the way the layouts' masks were written for: TO_CHAR with the decimal
// comma and the thousands point (NLS_NUMERIC_CHARACTERS ',.'), which PostgreSQL's to_char has no
// argument for. The D and G elements of a mask are the only ones those characters govern (a point
// or a comma written in the mask is that character whatever the setting); so a mask with D or G is
// run with D as "." and G as "," and the two characters are swapped in the result:
//
//   mask            value     text
//   999G990D00      1234.5    "   1.234,50"
//   FM999G990D00    1234.5    "1.234,50"
//   9990D000        12.5      "   12,500"
//   FM0D00          -0.5      "-0,50"
//   999,990.00      1234.5    "   1,234.50"   (no D or G: the mask's own characters)
//
// The other elements (9, 0, FM, S, MI, PR, ...) are PostgreSQL's to_char's, which follow the
// same rules for them (one position for the sign, leading blanks, rounding). A value the mask
// cannot hold shows "#" in its digits ("990D00" with 123456 gives " ###,##", where the layouts'
// former database filled the whole width with "#").

#include <QByteArray>
#include <QString>
#include <QStringList>

// One field of a layout, as its row and its record's row give it.
struct TCampoLayout {
    QString ordemRegistro;           // the record's ordem as text (it becomes part of the alias)
    bool fixo = false;               // the record's FIXO is 1: fields padded to their width
    QString tipo;                    // "V" a column, "U" a column in hexadecimal UTF-16, else a constant
    QString formato;                 // TO_CHAR mask for numbers and dates
    QString tamanho;                 // the width as written
    QString conteudo;                // the constant, or the column's label
    bool eliminaEspacoVazio = false; // trim instead of padding
};

// What a field's column holds, as the data statement reports it; Outro yields no expression.
enum class TTipoValorCampo { Constante, Numero, Data, Texto, Outro };

// A field that takes a column ("V" or "U"); any other kind is a constant.
bool CampoDeColuna(const TCampoLayout& campo);
// A field whose column holds hexadecimal UTF-16 text ("U").
bool CampoUnicode(const TCampoLayout& campo);

// The field's column expression with its alias ("... AS X1"), or an empty text when the field
// yields none. coluna: for a column field, the column's name as the server spells it (quoted as an
// identifier here, so a field's text can never change the statement's structure).
QString ExpressaoColunaLayout(const TCampoLayout& campo, TTipoValorCampo tipo, const QString& coluna = {});

// TO_CHAR(valor, mascara) with the decimal comma and the thousands point; valor is SQL text.
QString ToCharNumeroVirgula(const QString& valor, const QString& mascara);

// SQL spellings: a string literal (an empty text is NULL, as the layouts' database reads '') and a
// quoted identifier.
QString LiteralSql(const QString& texto);
QString IdentificadorSql(const QString& nome);

// The statement that formats the data statement's rows: the expressions in order ("SELECT NULL
// LINHA" when there are none) over the data statement.
QString ComandoListaCampos(const QStringList& expressoes, const QString& comandoDados);

// Labels made unique as the layouts expect: a label met again gets "_1", "_2", ... (the first
// suffix no column uses yet; compared case-insensitively).
QStringList RotulosUnicos(const QStringList& rotulos);
// The line a column belongs to: its label up to the first underscore.
QString GrupoDoRotulo(const QString& rotulo);
// Blanks and control characters removed from both ends.
QString AparaBrancos(const QString& texto);

// The lines one result row gives: the values of consecutive columns of one group concatenated,
// each line trimmed at its ends. rotulos: already unique.
QStringList LinhasDaLinhaResultado(const QStringList& rotulos, const QStringList& valores);
// The text one result row gives in text mode: every value in order, with no separators; a column
// whose label contains "UNICODE" is decoded from hexadecimal UTF-16.
QString TextoDaLinhaResultado(const QStringList& rotulos, const QStringList& valores);

// The print file's bytes: each line in the workstation's code page (Windows-1252) ended by CR LF.
QByteArray BytesArquivoImpressao(const QStringList& linhas);
