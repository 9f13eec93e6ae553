#pragma once
// Reads the bar codes of a drawn label back with an independent decoder, zbarimg (zbar-tools), as a
// scanner on the dock would: what each symbol holds and whether it carries GS1 data.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

struct TCodigoLidoZbarimg {
    QString tipo;     // "CODE-128", "EAN-13", "I2/5", "QR-Code", ...
    QByteArray dados; // GS1 separators (FNC1) come as the GS byte, 0x1d
    bool gs1 = false; // the symbol started with FNC1
    bool operator==(const TCodigoLidoZbarimg&) const = default;
    bool operator<(const TCodigoLidoZbarimg& o) const { return std::tie(tipo, dados) < std::tie(o.tipo, o.dados); }
};

inline void PrintTo(const TCodigoLidoZbarimg& c, std::ostream* os) {
    QByteArray d = c.dados;
    d.replace('\x1d', "<GS>");
    *os << c.tipo.toStdString() << (c.gs1 ? " [GS1] " : " ") << d.toStdString();
}

// Every symbol zbarimg finds in `imagem`, sorted; fails the test when zbarimg cannot run.
inline QList<TCodigoLidoZbarimg> LeCodigosBarras(const QImage& imagem) {
    QList<TCodigoLidoZbarimg> r;
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) {
        ADD_FAILURE() << "zbarimg não encontrado (pacote zbar-tools; scripts/setup o instala)";
        return r;
    }
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("etiqueta.png"));
    if (!imagem.save(arquivo, "PNG")) {
        ADD_FAILURE() << "imagem não gravada";
        return r;
    }
    QProcess p;
    // qrcode.binary: a QR Code's bytes as they are; a printer encodes bytes, with no character set
    // for zbar to guess.
    p.start(zbarimg, {QStringLiteral("--xml"), QStringLiteral("--nodbus"), QStringLiteral("-q"),
                      QStringLiteral("-Sqrcode.binary"), arquivo});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "zbarimg não terminou";
        return r;
    }
    // <symbol type=".." modifiers="GS1"><data format="base64">...</data></symbol>
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("symbol")) {
            r << TCodigoLidoZbarimg{
                xml.attributes().value(QLatin1String("type")).toString(),
                {},
                xml.attributes().value(QLatin1String("modifiers")).contains(QLatin1String("GS1"))};
        } else if (xml.isStartElement() && xml.name() == QLatin1String("data") && !r.isEmpty()) {
            const bool base64 = xml.attributes().value(QLatin1String("format")) == QLatin1String("base64");
            const QByteArray texto = xml.readElementText().trimmed().toUtf8();
            r.last().dados = base64 ? QByteArray::fromBase64(texto) : texto;
        }
    }
    if (xml.hasError())
        ADD_FAILURE() << "saída do zbarimg ilegível: " << xml.errorString().toStdString();
    std::sort(r.begin(), r.end());
    return r;
}
