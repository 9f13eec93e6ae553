#pragma once
// The module's shared, non-visual container: the one connection "Data_Base", the language
// dispatcher and the localizer of the grid and editor texts. One instance lives from library load
// to LibExit.

#include "Database.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class TsiLangDispatcher : public QObject {
    Q_OBJECT
public:
    // 1 = Portuguese, 2 = Spanish, 3 = English
    const QStringList Languages{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    int ActiveLanguage() const { return FActiveLanguage; }
    void SetActiveLanguage(int idioma);
signals:
    void LanguageChanged(int idioma);

private:
    int FActiveLanguage = 1;
};

// Translated texts of the grid and editors, read from an INI file whose sections are languages.
class TcxLocalizer {
public:
    void LoadFromFile(const QString& arquivo); // Exception when the file exists but cannot be read
    const QStringList& Languages() const { return FIdiomas; }
    void SetLanguageIndex(int indice);         // clamped to the list
    int LanguageIndex() const { return FIndice; }
    bool Active = false;
    // The translated text, or the built-in one when inactive or untranslated.
    QString Texto(const QString& chave, const QString& padrao) const;

private:
    QStringList FIdiomas;
    QList<QHash<QString, QString>> FTextos;
    int FIndice = -1;
};

class TDataModule_Library {
public:
    TDataModule_Library();
    ~TDataModule_Library();

    TsiLangDispatcher siLangDispatcher_Main;
    TDatabase Database1{QStringLiteral("Data_Base")};
    TcxLocalizer cxLocalizer;

    void DataModuleCreate();
    void Database1AfterConnect(TDatabase& Sender);
    void SetEmpresa(double codigo_empresa);

    // Folder whose traducaodevexpress.ini is read (the host executable's); tests may point elsewhere.
    static QString PastaExecutavel();
    // The deployment's password setting for a connection that logs in by itself (never logged).
    static QString SenhaImplantacao();
};

extern TDataModule_Library* DataModule_Library;
