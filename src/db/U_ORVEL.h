#pragma once
// The module's small toolbox of database look-ups and session helpers. Each routine runs one
// short-lived statement on "Data_Base" (or the named connection) and frees it on every path.
// Only table, column, key-expression, filter and sequence names written into the program are
// spliced into statement text; values always travel as binds.

#include "TDateTime.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

QString DecodificaHex(const QByteArray& Hex);
QString NomeEmpresa(double CodigoEmpresa);
std::unique_ptr<QImage> LogotipoEmpresa(); // none when there is no usable picture
QString UsuarioBanco();
QVariant PesquisaValor(const QString& Tabela, const QString& Campo, const QString& Chave, const QVariant& Valor,
                       const QString& Filtro = QString());
QVariant ValorConfiguracao(const QString& Coluna);
QVariant EmpresaAtual();
double ProximoSequencial(const QString& Sequencia);
TDateTime DataServidor();
void LimpaClausulaIn(int Chave);
void InsereClausulaIn(int Chave, const QVariant& Valor);
QString NomeEstacao();
void MarcaUsoLayout(const QString& Banco, double IdLayoutExp);
QString LeParametrosSessao();

// The computer name as the workstation reports it (at most 15 characters).
QString NomeComputador();
// A value as text the way the database reads it back: dates in the module's short format (the
// session parses day-month-year), numbers with the server's decimal point.
QString ValorComoTextoParaBanco(const QVariant& Valor);
