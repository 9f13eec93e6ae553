#pragma once
// The print file of a field-list label, in the folder "ORVEL" under the temporary folder.
//
// The file is created exclusively under its name, "etiqueta_" + the box number: a name already
// taken (a file, a folder, a symbolic link, whoever put it there) is never opened, followed or
// overwritten; the label moves on to the name with the time ("etiqueta_" + box + DDMMYY_HH_NN_SS),
// tried up to 11 times, and then fails. Within one second that name does not change, so a taken
// timed name fails at once. Characters a file name cannot hold become "_", so a box number never
// leads the file out of its folder. The folder must be the user's own (not a symbolic link, not
// writable by others): the file is read back by name when it is printed.
//
// Owned by the label job's thread for one label; the destructor removes the file it created.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// The folder of the print files: ORVEL under the temporary folder ($TMPDIR, else /tmp), which the
// platform's fallback also is when there is none.
QString PastaArquivosImpressao();
// "etiqueta_" + the box number with every character a file name cannot hold made "_".
QString NomeArquivoImpressao(const QString& numeroCaixa);

class TArquivoImpressao {
  public:
    using TRelogio = std::function<QDateTime()>;
    // pasta: empty = PastaArquivosImpressao(); relogio: the time of the timed names (now by default).
    explicit TArquivoImpressao(QString pasta = {}, TRelogio relogio = {});
    ~TArquivoImpressao();
    TArquivoImpressao(const TArquivoImpressao&) = delete;
    TArquivoImpressao& operator=(const TArquivoImpressao&) = delete;

    // Creates the folder when missing and the file under the first free name. Raises Exception
    // with the reason (folder not usable, no free name, the system's error).
    void Cria(const QString& numeroCaixa);
    // Replaces the file's content with the bytes and closes it. Raises Exception on failure.
    void Grava(const QByteArray& bytes);
    // Removes the file when this object created it (the destructor does it too).
    void Remove();

    QString Caminho() const; // empty before Cria
    bool Gravado() const { return FGravado; }

  private:
    void AbrePasta();
    QString FPasta;
    TRelogio FRelogio;
    QString FNome;
    int FPastaFd = -1;
    int FFd = -1;
    bool FGravado = false;
};
