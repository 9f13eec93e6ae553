#include "GraficoZpl.h"

#include "ComandosZpl.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

int ValorHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The ASCII form, compression included, into `bitmap` (already sized: linhas x bytesPorLinha).
void DecodificaHex(const QByteArray& dados, qsizetype bytesPorLinha, QByteArray& bitmap) {
    const qsizetype digitosPorLinha = 2 * bytesPorLinha;
    const qsizetype linhas = bitmap.size() / bytesPorLinha;
    QByteArray linha(digitosPorLinha, '\0'), anterior(digitosPorLinha, '\0');
    qsizetype pos = 0, feitas = 0, repeticao = 0;

    auto fecha = [&] {
        for (qsizetype k = 0; k < bytesPorLinha; ++k)
            bitmap[feitas * bytesPorLinha + k] = char((linha[2 * k] << 4) | linha[2 * k + 1]);
        anterior = linha;
        linha.fill('\0');
        pos = 0;
        ++feitas;
    };
    for (qsizetype i = 0; i < dados.size() && feitas < linhas; ++i) {
        const char c = dados[i];
        const int v = ValorHex(c);
        if (v >= 0) {
            // A count says how many times the digit repeats; it may run over into the next rows.
            for (qsizetype vezes = std::max<qsizetype>(repeticao, 1); vezes > 0 && feitas < linhas; --vezes) {
                linha[pos++] = char(v);
                if (pos == digitosPorLinha)
                    fecha();
            }
            repeticao = 0;
        } else if (c >= 'G' && c <= 'Y') {
            repeticao += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeticao += (c - 'g' + 1) * 20;
        } else if (c == ',' || c == '!') {
            std::fill(linha.begin() + pos, linha.end(), char(c == ',' ? 0 : 15));
            fecha();
            repeticao = 0;
        } else if (c == ':' && pos == 0) {
            linha = anterior;
            fecha();
            repeticao = 0;
        }
        // Anything else (blanks, a ':' inside a row) is not part of the bitmap.
    }
    if (pos > 0 && feitas < linhas)
        fecha();
}

// zlib data inflated into `bitmap` (already the graphic's size) and no further: whatever the stream
// would grow to, only the declared bitmap is ever written. False when nothing could be read.
bool Inflate(const QByteArray& comprimido, QByteArray& bitmap) {
    z_stream z{};
    // 15 bits of window, and 32 more: a zlib or a gzip header, as the stream says.
    if (inflateInit2(&z, MAX_WBITS + 32) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(comprimido.constData()));
    z.avail_in = uInt(std::min<qsizetype>(comprimido.size(), std::numeric_limits<uInt>::max()));
    z.next_out = reinterpret_cast<Bytef*>(bitmap.data());
    z.avail_out = uInt(bitmap.size());
    const int resultado = inflate(&z, Z_FINISH);
    const bool leu = z.total_out > 0 || resultado == Z_STREAM_END;
    inflateEnd(&z);
    // A stream longer than the bitmap stops at Z_BUF_ERROR with the bitmap full: what the printer
    // keeps. A cut or damaged one keeps what came before the damage.
    return leu;
}

} // namespace

QImage DecodificaGraficoZpl(const QByteArray& dadosComando, char delimitador, qsizetype limiteBytes,
                            QString& erro) {
    TComandoZpl c;
    c.dados = dadosComando;
    c.delimitador = delimitador;
    const QList<QByteArray> p = c.Parametros(5);
    const char forma = ParametroLetraZpl(p, 0, 'A');
    // The bitmap's size is the field count (c), rows of d bytes; the byte count (b) is only how much
    // is sent, and stands in for c when c is missing.
    qsizetype total = ParametroInteiroZpl(p, 2, 0);
    if (total <= 0)
        total = ParametroInteiroZpl(p, 1, 0);
    const qsizetype porLinha = ParametroInteiroZpl(p, 3, 0);
    if (forma != 'A') {
        erro = QStringLiteral("forma %1 de gráfico não suportada (só A, hexadecimal)").arg(QChar(forma));
        return {};
    }
    if (total <= 0 || porLinha <= 0 || porLinha > total) {
        erro =
            QStringLiteral("tamanho do gráfico inválido (%1 bytes, %2 por linha)").arg(total).arg(porLinha);
        return {};
    }
    // QImage keeps a row's width in an int of bits, far above any printer's head.
    if (total > limiteBytes || porLinha > 4000) {
        erro = QStringLiteral("gráfico grande demais (%1 bytes, %2 por linha)").arg(total).arg(porLinha);
        return {};
    }
    const qsizetype linhas = total / porLinha;
    QByteArray bitmap(linhas * porLinha, '\0');
    const QByteArray dados = p.value(4).trimmed();

    if (dados.startsWith(":B64:") || dados.startsWith(":Z64:")) {
        const qsizetype fim = dados.indexOf(':', 5);
        const QByteArray bytes = QByteArray::fromBase64(dados.mid(5, fim < 0 ? -1 : fim - 5));
        if (dados.startsWith(":Z64:")) {
            if (!Inflate(bytes, bitmap)) {
                erro = QStringLiteral("gráfico :Z64: ilegível");
                return {};
            }
        } else {
            std::copy_n(bytes.constBegin(), std::min(bytes.size(), bitmap.size()), bitmap.begin());
        }
    } else {
        DecodificaHex(dados, porLinha, bitmap);
    }

    QImage imagem(int(porLinha * 8), int(linhas), QImage::Format_Mono);
    if (imagem.isNull()) {
        erro = QStringLiteral("gráfico grande demais para a memória");
        return {};
    }
    imagem.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (qsizetype y = 0; y < linhas; ++y)
        std::copy_n(bitmap.constData() + y * porLinha, porLinha, imagem.scanLine(int(y)));
    return imagem;
}
