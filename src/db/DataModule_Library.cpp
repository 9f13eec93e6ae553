/*
 * Holds the module's one connection "Data_Base", a language dispatcher and a text localizer, all
 * built by the constructor. The constructor sets design-time parameters, registers the connection,
 * hooks AfterConnect and loads translations if the INI file is present. After the connection logs
 * in by itself through Open, AfterConnect sets the role, NLS parameters and company. SetEmpresa
 * switches the company and then makes the registered connection remember the session, so a later
 * new login restores it.
 */
#include "DataModule_Library.h"

#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TDataModule_Library* DataModule_Library = nullptr;

void TsiLangDispatcher::SetActiveLanguage(int idioma) {
    // Setting the same language again emits nothing, so listeners only react to real changes.
    if (idioma == FActiveLanguage)
        return;
    FActiveLanguage = idioma;
    emit LanguageChanged(idioma);
}

void TcxLocalizer::LoadFromFile(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de tradução \"%1\": %2").arg(arquivo, f.errorString()));
    // Both lists are cleared together so language i always indexes FTextos[i]; for example "[pt]",
    // "a=x", "[es]", "a=y" give FIdiomas {pt, es} and FTextos[1]["a"] == "y".
    FIdiomas.clear();
    FTextos.clear();
    // Sections keep their order in the file: the language index refers to it.
    for (const QByteArray& bruta : f.readAll().split('\n')) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            FIdiomas << linha.mid(1, linha.size() - 2);
            FTextos.append(QHash<QString, QString>());
            continue;
        }
        const int p = int(linha.indexOf(QLatin1Char('=')));
        // A line with no '=' or an empty key is skipped, as is any pair before the first section;
        // the value is everything after the first '=' and is not trimmed, so "k = v" stores " v".
        if (p > 0 && !FTextos.isEmpty())
            FTextos.last().insert(linha.left(p).trimmed(), linha.mid(p + 1));
    }
    FIndice = FIdiomas.isEmpty() ? -1 : 0;
}

void TcxLocalizer::SetLanguageIndex(int indice) {
    // With three languages, 5 becomes 2 and -3 becomes 0.
    FIndice = FIdiomas.isEmpty() ? -1 : qBound(0, indice, int(FIdiomas.size()) - 1);
}

QString TcxLocalizer::Texto(const QString& chave, const QString& padrao) const {
    if (!Active || FIndice < 0)
        return padrao;
    return FTextos[FIndice].value(chave, padrao);
}

TDataModule_Library::TDataModule_Library() {
    // Design-time parameters: used only if a statement runs before the host's handle is adopted.
    Database1.SetParams({QStringLiteral("SERVER NAME=") + qEnvironmentVariable("ORVEL_DB"),
                         QStringLiteral("DEFAULT COMPANY=1")});
    Database1.SenhaLogin = SenhaImplantacao();
    Database1.AfterConnect = [this](TDatabase& db) { Database1AfterConnect(db); };
    Databases::Registra(&Database1);
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    Database1.Close(); // an adopted handle is only released
    Databases::Remove(&Database1);
}

QString TDataModule_Library::PastaExecutavel() {
    const QString forcada = qEnvironmentVariable("ORVEL_PASTA_EXECUTAVEL");
    if (!forcada.isEmpty())
        return forcada;
    // Without a QCoreApplication the working directory is used.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString TDataModule_Library::SenhaImplantacao() { return qEnvironmentVariable("ORVEL_ROLE_PASSWORD"); }

void TDataModule_Library::DataModuleCreate() {
    const QString arquivo = QDir(PastaExecutavel()).filePath(QStringLiteral("traducaodevexpress.ini"));
    if (!QFileInfo::exists(arquivo))
        return;
    cxLocalizer.LoadFromFile(arquivo);
    // Index 1 is the second section in file order, clamped to 0 when the file has only one.
    cxLocalizer.SetLanguageIndex(1);
    cxLocalizer.Active = true;
}

void TDataModule_Library::Database1AfterConnect(TDatabase& Sender) {
    TQuery q(Sender.DatabaseName());
    // The role's rights come from membership; PostgreSQL takes no password on SET ROLE.
    q.SQL << QStringLiteral("SET ROLE ORVEL_USER");
    q.ExecSQL();
    q.SQL.clear();
    q.SQL << QStringLiteral("select ORVEL.SET_NLS_PARAMETERS()");
    q.ExecSQL();
    q.SQL.clear();
    q.SQL << QStringLiteral("select PKG_ORVEL.SET_EMPRESA(:empresa)");
    // The company comes from the DEFAULT COMPANY parameter, with 1 given as the default.
    q.ParamByName(QStringLiteral("empresa"))
        .SetAsFloat(StrToFloatDef(Sender.ParamValue(QStringLiteral("DEFAULT COMPANY")), 1));
    q.ExecSQL();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    TQuery q(QStringLiteral("Data_Base"));
    q.SQL << QStringLiteral("select PKG_ORVEL.SET_EMPRESA(:empresa)");
    q.ParamByName(QStringLiteral("empresa")).SetAsFloat(codigo_empresa);
    q.ExecSQL();
    // Re-reads company and role so a later new login restores this company instead of the earlier
    // one.
    Databases::Busca(QStringLiteral("Data_Base")).LembraSessao();
}
