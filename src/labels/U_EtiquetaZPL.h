#pragma once
// ZPL template layouts: the label parameter set, the substitution of a data statement's columns into
// a template, and the text output to a printer port.
//
// The substitution is pure text work (TModeloZPL); ImprimeEtiquetaZPL adds the database (layout
// row, statement, use stamp) and EnviaTextoImpressora the port.

#include "ProtecaoValoresZpl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Data type of a bind; the number is what operators see in the binding failure message.
enum class TFieldType : std::uint8_t { ftString = 1, ftInteger = 3, ftFloat = 6, ftDate = 9, ftDateTime = 11 };

// One label parameter. Date values are TDateTime (a double) or QDateTime/QDate.
struct TParametrosEtiqueta {
    QString nome;
    QVariant valor;
    TFieldType tipoDados = TFieldType::ftString;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

// Owns its items. Names compare case-insensitively; duplicates are allowed and the first one wins.
class TParametrosEtiquetaList {
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList&) = delete;
    TParametrosEtiquetaList& operator=(const TParametrosEtiquetaList&) = delete;

    int Add(std::unique_ptr<TParametrosEtiqueta> Value);
    int Add(const QString& nome, const QVariant& valor, TFieldType tipoDados);
    PParametrosEtiqueta Get(int Index) const;
    PParametrosEtiqueta Items(int Index) const { return Get(Index); }
    PParametrosEtiqueta GetParam(const QString& ParamName) const; // nullptr when none
    PParametrosEtiqueta Params(const QString& ParamName) const { return GetParam(ParamName); }
    int Count() const { return int(FItens.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> FItens;
};

// The names a layout statement may bind, with the type each is bound with, in the order the label
// job adds them (internal-label and additional parameters excluded). Field-list layouts bind some
// names with another type, and leave some unbound.
struct TDefinicaoParametroEtiqueta {
    const char* nome;
    TFieldType tipo;            // in ZPL template layouts
    bool listaCampos;           // bound in field-list layouts
    TFieldType tipoListaCampos; // its type there
};
const std::vector<TDefinicaoParametroEtiqueta>& TabelaParametrosEtiqueta();
// The type of a parameter of the table; ftString for an unknown name.
TFieldType TipoParametroEtiqueta(const QString& nome);
// The type a field-list layout binds the name with; false for a name it does not bind.
bool TipoParametroListaCampos(const QString& nome, TFieldType& tipo);
// A parameter's value as its type shows it (the module's number and date formats; "" for null).
QString TextoParametroEtiqueta(const TParametrosEtiqueta& p);

class TQuery;
// Binds every named parameter of the query's statement (binds: in order of appearance) from the
// list, each with its declared type. Raises Exception with the operator message for the first bind
// the list does not hold ("... não previsto na Rotina de Impressão"), then for the first value its
// type refuses ("Atenção Problemas no parâmetro ...").
void LigaParametrosEtiqueta(TQuery& q, const QStringList& binds, const TParametrosEtiquetaList& parametros,
                            double idLayout);

// One column of a data row as the substitution sees it.
struct TCampoEtiqueta {
    QString rotulo; // the column label as the database reports it
    QString texto;  // its plain text form
};

// A template prepared once for many rows: the placeholders are found in one scan, so each row costs
// the length of the template plus the length of the values, whatever the number of placeholders.
//
// Rules, per row, column by column in column order: when the text holds "<<" + label + ">>" in
// exactly that case, every occurrence compared case-insensitively is replaced by the column's text;
// then the same for "<<UNICODE " + label + ">>" with the text decoded from hexadecimal UTF-16.
// Placeholders of labels that are no column stay. A value that holds a placeholder of a later
// column is substituted again. Rows whose values (or templates and labels) could form placeholders
// of their own take the step-by-step path, which applies the rules literally.
// Values are text to print, the template is trusted: whatever in a value a printer would read as a
// command is escaped with ^FH or dropped (ProtecaoValoresZpl.h), on both paths.
class TModeloZPL {
public:
    explicit TModeloZPL(QString modelo);
    QString Substitui(const QList<TCampoEtiqueta>& campos) const;

    // The rules applied literally, one column after the other over the whole text. Reference for
    // the fast path and its fallback.
    static QString SubstituiPassoAPasso(const QString& modelo, const QList<TCampoEtiqueta>& campos);

private:
    struct TTrecho {
        qsizetype inicio = 0;   // into FModelo
        qsizetype tamanho = 0;
        bool marcador = false;  // "<<...>>"
        bool unicode = false;   // "<<UNICODE x>>"
        bool exato = true;      // the UNICODE prefix is written in upper case
        QString rotulo;         // for a marcador: the label exactly as written
        QString chave;          // case-folded label
    };
    QString FModelo;
    std::vector<TTrecho> FTrechos;
    bool FComplexo = false; // placeholders nest or overlap: only the literal rules are safe
    // Per trecho, where a placeholder's value falls; a template whose placeholders could change the
    // commands around them (one in a command's name, say) has every row read by ProtegeValoresZpl.
    std::vector<TLugarValorZpl> FLugares;
    bool FSempreProtege = false;
};

// Sends a text to a printer port: nothing for a text of blanks; GENERIC goes to the spooler;
// otherwise the UTF-8 bytes and a CR LF are written to the port. Raises Exception with the
// operator message of the stage that failed. consultaStatus: a host:port printer is asked for its
// host status first and refused while it cannot print (SaidaImpressora.h).
void EnviaTextoImpressora(const QString& texto, const QString& porta, bool consultaStatus = false);
// The bytes EnviaTextoImpressora sends for the text: none for a text of blanks, its UTF-8 bytes on
// the GENERIC route, its UTF-8 bytes and a CR LF on any other port.
QByteArray BytesTextoImpressora(const QString& texto, const QString& porta);

// The station's label printer settings (its row of the station parameters; the defaults without one).
struct TImpressoraEstacao {
    QString resolucao = QStringLiteral("1"); // "1"/"2"/"3": the 203/300/600 dpi template
    bool consultaStatus = true;              // ask a host:port printer's status before each label
};
TImpressoraEstacao LeImpressoraEstacao();

// Sends a text as one raw document to the first installed printer whose name contains the fragment
// (which then stays the current printer); none matching prints on the current one. Reports nothing.
void EnviaTextoSpooler(const QString& fragmento, const QString& texto);
// The same, telling whether the document was queued (the GENERIC port route needs to know).
bool EnviaTextoSpoolerVerificado(const QString& fragmento, const QString& texto);

// A ZPL template layout's labels for one set of parameters, as they go to the printer: one text per
// row of its statement, with the station's printer settings read with the layout.
struct TEtiquetasZPL {
    QStringList textos;
    TImpressoraEstacao estacao;
    QString resolucao; // the template's: "1"/"2"/"3"
    QString modelo;    // the template the texts were made from
};
// The layout and its substitution: reads the layout, runs its statement (or sqlFixa) with the
// parameters on "Data_Base" and substitutes each row into the template of the resolution
// ("1"/"2"/"3" = 203/300/600 dpi; empty reads the station's). Nothing reaches a printer. Raises
// Exception with the operator message on every failure.
TEtiquetasZPL SubstituiEtiquetasZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa,
                                    double idLayout, const QString& resolucao);
// The labels' output: each text sent to the port in order (a host:port printer asked for its status
// first when the station says so), `enviada` told once the printer took it, and the layout's use
// stamped. Raises Exception with the operator message at the first label that did not go out, after
// telling `falhou` which label it was and why; those before it stay printed.
void EnviaEtiquetasZPL(const TEtiquetasZPL& etiquetas, const QString& porta, double idLayout,
                       const std::function<void(const QString&)>& enviada = {},
                       const std::function<void(const QString& etiqueta, const QString& motivo)>& falhou = {});

// SubstituiEtiquetasZPL then EnviaEtiquetasZPL: prints one label per row of the layout's statement
// (or sqlFixa) on the port. resolucao "1"/"2"/"3" picks the 203/300/600 dpi template; empty reads the station's. A
// host:port printer's status is asked first when the station says so.
// Raises Exception with the operator message on every failure; true when every row was sent.
// `enviada`, when given, sees each label once the printer took it (orvel-diag draws them).
bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sqlFixa,
                        double idLayout, const QString& resolucao,
                        const std::function<void(const QString&)>& enviada = {});

// The same steps with each label handed to porEtiqueta instead of the printer and no use stamp (for
// trying a layout out before a line uses it): the same checks and messages. Returns the label count.
int ProcessaEtiquetasZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa, double idLayout,
                         const QString& resolucao, const std::function<void(const QString&)>& porEtiqueta);
