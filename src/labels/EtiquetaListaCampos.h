#pragma once
// Field-list label layouts against the database (the layout's records and fields, its data
// statement and the statement built over it), and the label job's branch that prints them: the
// print file, the printer, the cancellation of a label that did not come out.
//
// Everything runs on the label job's thread, on the job's database connection (banco); the job's
// own operations (messages, cancellation, the slaughter record, the print-file routines) are
// reached through TTrabalhoListaCampos, so the branch is tried without a running job.

#include "ComandoListaCampos.h"
#include "LayoutEtiqueta.h"
#include "U_EtiquetaZPL.h"

#include <QString>
#include <QStringList>

#include <functional>

struct TEtiqueta;
class TQuery;

// The column expression of one field over the opened data statement (empty: the field yields
// none); a field of kind "U" sets impressaodll, the job's text-mode switch. A column field names a
// column of the data statement by its label; none of that name raises EDatabaseError.
QString MontaColunaLayout(const TCampoLayout& campo, const TQuery& dados, bool& impressaodll);

// What one field-list label is made of.
struct TConteudoListaCampos {
    bool temLinhas = false; // the statement over the data returned a row
    QStringList linhas;     // line mode: the print file's lines
    QString texto;          // text mode (impressaodll set): the one text for the printer
    QStringList binds;      // the data statement's binds, in order
};

// Runs the data statement with the parameters, reads the layout's fields, builds the statement
// over the data and turns its rows into lines or, when a field of kind "U" set impressaodll, one
// text. Every failure raises Exception (an unknown column, a bad mask, a bind no parameter
// supplies, any database error).
TConteudoListaCampos GeraConteudoListaCampos(const QString& banco, double idLayout,
                                             const QString& comandoDados,
                                             const TParametrosEtiquetaList& parametros, bool& impressaodll);

// The message of a data statement that returned no row, with every bind and its value.
QString MensagemSemLinhas(double idLayout, const QStringList& binds,
                          const TParametrosEtiquetaList& parametros);

// The label parameters a field-list statement binds (the names among binds the layouts' parameter
// table binds here, each with this branch's type), taken from the label record.
void MontaParametrosListaCampos(TParametrosEtiquetaList& lista, const TEtiqueta& etiqueta,
                                const QStringList& binds);

// What the branch needs from its label job.
struct TTrabalhoListaCampos {
    const TEtiqueta* etiqueta = nullptr;
    QString banco;                // the job's database connection
    bool* impressaodll = nullptr; // the job's text-mode switch
    std::function<void(const QString& texto, int tamanhoFonte, bool som)> Mensagem;
    std::function<void(const QString& motivo)> CancelaEtiqueta;
    std::function<void()> MarcaImpressaoRegistroAbate;
    std::function<int(const QString& arquivo, const QString& porta)> ImprimeArquivoPorta;
    std::function<int(const QString& arquivo, const QString& impressora)> ImprimeArquivoSpooler;
    // Optional: told of each text-mode label the branch sent to the printer itself, with the reason
    // it did not go out (empty: printed).
    std::function<void(const QString& texto, const QString& falha)> TextoEnviado;
};

// The field-list branch of a label's print.
class TEtiquetaListaCampos {
  public:
    explicit TEtiquetaListaCampos(TTrabalhoListaCampos trabalho);

    struct TResultado {
        bool impressa = false;              // the label reached the printer
        bool defineEtiquetaImpressa = true; // false after a data statement without rows
    };
    // Prints the current label with the layout. A label whose print file was not written (inactive
    // layout, no row, an error while building it) is not printed and is cancelled once, with the
    // reason of that failure; a written file the printer refuses is cancelled "04-". Errors of the
    // cancellation, the use stamp and the slaughter record pass to the job.
    TResultado Imprime(double idLayout, const TCabecalhoLayout& cabecalho);

  private:
    bool EnviaTexto(const QString& texto);
    TTrabalhoListaCampos T;
};
