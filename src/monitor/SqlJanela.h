#pragma once
// The statements the station window opens itself.

#include <QString>

namespace SqlJanela {
QString Empresa();                                  // Q_Empresa
QString ValidaTodasLinhas(const QString& fornecedor); // Q_ValidaTodasLinhas<fornecedor>
QString Parametros();                               // Q_Parametros
QString ParametrosProducao();                       // Q_ParametrosProducao
QString Processo();                                 // Q_Processo
QString ListError();                                // Q_ListError
} // namespace SqlJanela
