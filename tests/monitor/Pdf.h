#pragma once
// Reads a PDF back with the poppler tools (pdfinfo, pdftotext, pdftoppm, pdfimages): its pages, its
// text and words with their boxes, a page as a picture, its pictures.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pdf {

inline QByteArray Executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << programa.toStdString() << " " << argumentos.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

inline int Paginas(const QString& arquivo) {
    const QString info = QString::fromUtf8(Executa(QStringLiteral("pdfinfo"), {arquivo}));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The text of one page (0: every page), laid out as on the page.
inline QString Texto(const QString& arquivo, int pagina = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (pagina > 0)
        args << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l")
             << QString::number(pagina);
    return QString::fromUtf8(Executa(QStringLiteral("pdftotext"), args << arquivo << QStringLiteral("-")));
}

struct Palavra {
    int pagina = 0;
    QRectF caixa; // points, from the page's top-left corner
    QString texto;
};

inline QList<Palavra> Palavras(const QString& arquivo) {
    const QString html = QString::fromUtf8(
        Executa(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), arquivo, QStringLiteral("-")}));
    static const QRegularExpression elemento(
        QStringLiteral("<page [^>]*>|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Palavra> r;
    int pagina = 0;
    for (auto it = elemento.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++pagina;
            continue;
        }
        Palavra p;
        p.pagina = pagina;
        p.caixa = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        p.texto = m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&"));
        r << p;
    }
    return r;
}

// One page as a picture at `dpi` dots per inch.
inline QImage Pagina(const QString& arquivo, int pagina, int dpi = 50) {
    QTemporaryDir pasta;
    const QString prefixo = pasta.filePath(QStringLiteral("p"));
    Executa(QStringLiteral("pdftoppm"),
            {QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"), QString::number(pagina),
             QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), arquivo, prefixo});
    return QImage(prefixo + QStringLiteral(".png"));
}

// How many pictures the pages draw.
inline int Imagens(const QString& arquivo) {
    const QStringList linhas =
        QString::fromUtf8(Executa(QStringLiteral("pdfimages"), {QStringLiteral("-list"), arquivo}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::max(0, int(linhas.size()) - 2); // two heading lines
}

} // namespace Pdf
