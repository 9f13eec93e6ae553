/*
 * Creates one label's print file in a folder that only this user can change, fills it with bytes,
 * and deletes it again. AbrePasta opens and checks the folder once and keeps its descriptor. Cria,
 * Grava and Remove all work relative to that descriptor rather than through the path, so swapping
 * the folder afterwards has no effect. Cria must come before Grava. After a successful or failed
 * Grava the file descriptor is closed, so writing again needs a new Cria. The name stays recorded
 * until Remove or the destructor unlinks it.
 */
#include "ArquivoImpressao.h"

#include "Excecoes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The timed names are tried this many times before the label gives up.
constexpr int kNomesAlternativos = 11;

QString TextoErro(int erro) {
    return QString::fromLocal8Bit(std::strerror(erro));
}

// Anything below 0x20 and each of the listed characters is refused.
bool ProibidoEmNome(QChar c) {
    // The workstations' file systems refuse these; "/" would also lead out of the folder.
    return c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c);
}

} // namespace

QString PastaArquivosImpressao() {
    const QString base = QDir::tempPath();
    // An empty temporary path falls back to /tmp.
    return (base.isEmpty() ? QStringLiteral("/tmp") : base) + QStringLiteral("/ORVEL");
}

QString NomeArquivoImpressao(const QString& numeroCaixa) {
    QString nome = QStringLiteral("etiqueta_") + numeroCaixa;
    // Replaces characters in place, so "12/34" becomes "etiqueta_12_34".
    for (QChar& c : nome)
        if (ProibidoEmNome(c))
            c = QLatin1Char('_');
    return nome;
}

TArquivoImpressao::TArquivoImpressao(QString pasta, TRelogio relogio)
    : FPasta(pasta.isEmpty() ? PastaArquivosImpressao() : std::move(pasta)), FRelogio(std::move(relogio)) {
    // An empty clock means the current time.
    if (!FRelogio)
        FRelogio = [] { return QDateTime::currentDateTime(); };
}

TArquivoImpressao::~TArquivoImpressao() {
    // Remove runs before the folder descriptor is closed, because unlinkat needs it.
    Remove();
    if (FPastaFd >= 0)
        ::close(FPastaFd);
}

QString TArquivoImpressao::Caminho() const {
    return FNome.isEmpty() ? QString() : FPasta + QLatin1Char('/') + FNome;
}

void TArquivoImpressao::AbrePasta() {
    if (FPastaFd >= 0)
        return;
    const QByteArray pasta = QFile::encodeName(FPasta);
    // An existing entry is accepted here; the checks after the open decide whether it is usable.
    if (::mkdir(pasta.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(QStringLiteral("Não foi possível criar a pasta dos arquivos de impressão ") + FPasta +
                        QStringLiteral(": ") + TextoErro(errno));
    // O_DIRECTORY fails on anything but a folder, and O_NOFOLLOW fails when the last component is
    // a symbolic link.
    const int fd = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Exception(QStringLiteral("Não foi possível abrir a pasta dos arquivos de impressão ") + FPasta +
                        QStringLiteral(": ") + TextoErro(errno));
    struct stat st {};
    // The owner must be the effective user, and neither the group nor others may have write
    // permission.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        throw Exception(
            QStringLiteral("A pasta dos arquivos de impressão ") + FPasta +
            QStringLiteral(" pertence a outro usuário ou pode ser alterada por outros usuários."));
    }
    // Kept until the destructor; later calls return at the first check.
    FPastaFd = fd;
}

void TArquivoImpressao::Cria(const QString& numeroCaixa) {
    // Deletes any file from an earlier Cria first, so only one file belongs to this object at a
    // time.
    Remove();
    AbrePasta();
    const QString base = NomeArquivoImpressao(numeroCaixa);
    QString nome = base;
    for (int alternativa = 0;; ++alternativa) {
        // O_EXCL with O_CREAT never opens an existing entry, a symbolic link included.
        const int fd = ::openat(FPastaFd, QFile::encodeName(nome).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FNome = nome;
            FFd = fd;
            FGravado = false;
            return;
        }
        const int erro = errno;
        if (erro != EEXIST)
            throw Exception(QStringLiteral("Não foi possível criar o arquivo de impressão ") + FPasta +
                            QLatin1Char('/') + nome + QStringLiteral(": ") + TextoErro(erro));
        // The first attempt uses the plain name and the next eleven use timed names; after the
        // eleventh timed name is taken, this throws.
        if (alternativa == kNomesAlternativos)
            throw Exception(QStringLiteral("O arquivo de impressão ") + FPasta + QLatin1Char('/') + base +
                            QStringLiteral(" já existe, e também o nome alternativo ") + nome +
                            QLatin1Char('.'));
        // The time text is appended with no separator. Within one second every try yields the same
        // name.
        nome = base + FRelogio().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    }
}

void TArquivoImpressao::Grava(const QByteArray& bytes) {
    if (FFd < 0)
        throw Exception(QStringLiteral("Arquivo de impressão não criado"));
    // The name is kept on failure, so Remove still deletes the partial file.
    auto falha = [this](int erro) {
        ::close(FFd);
        FFd = -1;
        throw Exception(QStringLiteral("Problemas ao gravar o arquivo de impressão ") + Caminho() +
                        QStringLiteral(": ") + TextoErro(erro));
    };
    // The file is emptied and writing starts at offset 0.
    if (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0)
        falha(errno);
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
        const ssize_t n = ::write(FFd, bytes.constData() + escritos, size_t(bytes.size() - escritos));
        // An interrupted write is retried. A write that returns 0 bytes is reported as EIO, so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            falha(n < 0 ? errno : EIO);
        escritos += n;
    }
    const int r = ::close(FFd);
    FFd = -1;
    // EINTR from close is not treated as a failure.
    if (r != 0 && errno != EINTR)
        throw Exception(QStringLiteral("Problemas ao gravar o arquivo de impressão ") + Caminho() +
                        QStringLiteral(": ") + TextoErro(errno));
    FGravado = true;
}

void TArquivoImpressao::Remove() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FNome.isEmpty() && FPastaFd >= 0)
        ::unlinkat(FPastaFd, QFile::encodeName(FNome).constData(), 0);
    FNome.clear();
    FGravado = false;
}
