#pragma once
// A query in the spirit of the module's statements: text with named parameters, typed binds, open
// (rows) or execute (no rows), fields by name. The whole result of an open is held in memory,
// released by RAII when the query closes or dies; every statement commits on its own.

#include "TDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct pg_result;
using PGresult = pg_result;
class TDatabase;

// A bind value. Text travels untyped so the server converts it to the column's type; an empty
// text is sent as null.
class TParam {
public:
    enum class Tipo { Nulo, Texto, Inteiro, InteiroLongo, Real, DataHora };
    explicit TParam(QString nome) : Nome(std::move(nome)) {}
    void SetAsString(const QString& v);
    void SetAsInteger(int v);
    // A 64-bit key (bigint). Compared with a bigint column it keeps the column's index usable,
    // where a float bind turns the comparison into one over converted values that no index orders.
    void SetAsLargeInt(qint64 v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);
    void SetAsDate(TDateTime v) { SetAsDateTime(DateOf(v)); }
    void SetAsVariant(const QVariant& v);
    void Clear();
    bool IsNull() const { return FTipo == Tipo::Nulo; }
    Tipo DataType() const { return FTipo; }
    QString AsString() const { return FTexto; }   // the value as sent to the server

    QString Nome;

private:
    Tipo FTipo = Tipo::Nulo;
    QString FTexto;
};

class TField {
public:
    TField(const PGresult* r, int linha, int coluna) : FResult(r), FLinha(linha), FColuna(coluna) {}
    QString FieldName() const;
    bool IsNull() const;
    QString AsString() const;          // numbers and dates in the module's formats; "" for null
    double AsFloat() const;            // 0 for null; EConvertError for text that is no number
    int AsInteger() const;             // rounded to the nearest integer; 0 for null
    TDateTime AsDateTime() const;      // 0 for null
    QByteArray AsBytes() const;        // bytea decoded; other types as their UTF-8 text
    // Null, or an int / qlonglong / double / QString / QDateTime / QByteArray / bool by the column type.
    QVariant AsVariant() const;
    unsigned int TypeOid() const;

private:
    QString TextoBruto() const;
    const PGresult* FResult;
    int FLinha;
    int FColuna;
};

class TQuery {
public:
    explicit TQuery(QString databaseName = QStringLiteral("Data_Base"));
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    QString DatabaseName;
    QStringList SQL; // statement lines, joined with line breaks
    // Prepared on the server the first time its text runs on a connection with these parameter
    // types, then executed by name, by this query and every other one with the same text: for
    // statements run over and over (the engine's once per box, a label job's once per label).
    bool PreparaNoServidor = false;

    // The parameter of that name in the current statement text (case-insensitive). EDatabaseError
    // when the statement has no such parameter.
    TParam& ParamByName(const QString& nome);
    int ParamCount();

    void Open();      // a statement that returns rows
    void ExecSQL();   // a statement without rows; a row set, if any, is discarded
    void Close();
    bool Active() const { return static_cast<bool>(FResult); }

    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    bool Eof() const;
    void First() { FLinha = 0; }
    void Next();
    int RecNo() const { return FLinha; }
    void MoveTo(int linha);

    int FieldCount() const;
    QStringList FieldNames() const;  // upper case when the server reports lower case
    TField FieldByName(const QString& nome) const; // EDatabaseError when no such column
    TField Fields(int indice) const;
    bool TemCampo(const QString& nome) const;
    // Describing a column needs no current row: an open statement may have none.
    enum class TTipoCampo { Inteiro, Real, DataHora, Texto, Outro };
    int IndiceCampo(const QString& nome) const; // case-insensitive; -1 when there is no such column
    TTipoCampo TipoCampo(int indice) const;
    QString NomeCampoServidor(int indice) const; // the name as the server spells it (not upper-cased)

    // The last statement as sent (with $n) and the number of rows an ExecSQL touched.
    const QString& TextoEnviado() const { return FTextoEnviado; }
    int RowsAffected() const { return FLinhasAfetadas; }

    // Called by the connection when it closes its datasets.
    void FechaPelaConexao();

private:
    struct LiberaResult {
        void operator()(PGresult* r) const;
    };
    void Prepara();
    std::unique_ptr<PGresult, LiberaResult> Executa(bool esperaLinhas);

    PGresult* ExecutaNoServidor(TDatabase& db, const QByteArray& texto, int n, const unsigned int* tipos,
                                const char* const* valores);
    bool FPreparado = false;
    QString FTextoPreparado;
    QString FTextoEnviado;
    QStringList FNomesPosicionais;
    std::vector<std::unique_ptr<TParam>> FParams;
    std::unique_ptr<PGresult, LiberaResult> FResult;
    TDatabase* FDatabase = nullptr; // the connection the open result belongs to
    int FLinha = 0;
    int FLinhasAfetadas = 0;
};

// Sees every statement as written (named parameters, lines joined) just before it runs, with the
// name of its connection: the module's statement trace, for diagnostics and tests.
using TMonitorComandos = std::function<void(const QString& banco, const QString& comando)>;
void DefineMonitorComandos(TMonitorComandos monitor);
// Hands a statement to the monitor: every statement a connection sends, including those the
// connections send of their own outside a TQuery (session set-up and checks), so a count of the
// monitor's calls is what the server receives.
void Monitora(const QString& banco, const QString& comando);
