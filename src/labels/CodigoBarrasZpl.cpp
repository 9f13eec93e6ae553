#include "CodigoBarrasZpl.h"

#include "Code128Zpl.h"

#include <QStringList>
#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace {

struct LiberaZint {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using PSimboloZint = std::unique_ptr<zint_symbol, LiberaZint>;

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

QByteArray SoDigitos(const QByteArray& t) {
    QByteArray r;
    for (char c : t)
        if (Digito(c))
            r += c;
    return r;
}

// ---- Layout of libzint's modules in dots -------------------------------------------------------

bool Modulo(const zint_symbol* s, int linha, int coluna) {
    return (s->encoded_data[linha][coluna >> 3] >> (coluna & 7)) & 1;
}

// A one-row symbol: each run of bars or spaces of k modules becomes k module widths; with `razao`
// (2 of 5 codes, whose wide elements libzint writes as three modules) a run is narrow or wide.
void LinearEmPontos(const zint_symbol* s, int modulo, double razao, int altura, TSimboloZpl& r) {
    const int largo = std::max(modulo + 1, int(std::lround(razao * modulo)));
    int x = 0;
    for (int c = 0; c < s->width;) {
        const bool escuro = Modulo(s, 0, c);
        int k = c;
        while (k < s->width && Modulo(s, 0, k) == escuro)
            ++k;
        const int pontos = razao > 0 ? (k - c == 1 ? modulo : largo) : (k - c) * modulo;
        if (escuro)
            r.barras << QRect(x, 0, pontos, altura);
        x += pontos;
        c = k;
    }
    r.tamanho = QSize(x, altura);
}

// A matrix symbol: square modules of `lado` dots, dark runs of a row joined.
void MatrizEmPontos(const zint_symbol* s, int lado, TSimboloZpl& r) {
    for (int y = 0; y < s->rows; ++y)
        for (int c = 0; c < s->width;) {
            if (!Modulo(s, y, c)) {
                ++c;
                continue;
            }
            int k = c;
            while (k < s->width && Modulo(s, y, k))
                ++k;
            r.barras << QRect(c * lado, y * lado, (k - c) * lado, lado);
            c = k;
        }
    r.tamanho = QSize(s->width * lado, s->rows * lado);
}

// Encodes with libzint; on failure sets r.aviso and returns null. Warnings are kept in r.aviso.
PSimboloZint Codifica(int simbologia, int modo, const QByteArray& entrada, TSimboloZpl& r,
                      void (*ajusta)(zint_symbol*, int) = nullptr, int opcao = 0) {
    if (entrada.isEmpty()) {
        r.aviso = QStringLiteral("sem dados para o código de barras");
        return nullptr;
    }
    if (entrada.size() > ZINT_MAX_DATA_LEN) {
        r.aviso = QStringLiteral("dados longos demais para o código de barras");
        return nullptr;
    }
    PSimboloZint s(ZBarcode_Create());
    if (!s) {
        r.aviso = QStringLiteral("sem memória para o código de barras");
        return nullptr;
    }
    s->symbology = simbologia;
    s->input_mode = modo;
    if (ajusta)
        ajusta(s.get(), opcao);
    const int resultado = ZBarcode_Encode(
        s.get(), reinterpret_cast<const unsigned char*>(entrada.constData()), int(entrada.size()));
    if (resultado != 0)
        r.aviso = QString::fromUtf8(s->errtxt);
    if (resultado >= ZINT_ERROR || s->width <= 0 || s->rows <= 0)
        return nullptr;
    return s;
}

// GS1 data as a printer takes it: encoded even when a check digit or a date is wrong, with
// libzint's complaint kept as a warning.
PSimboloZint CodificaGs1(int simbologia, const QByteArray& entrada, bool parenteses, TSimboloZpl& r,
                         void (*ajusta)(zint_symbol*, int) = nullptr, int opcao = 0) {
    const int modo = GS1_MODE | (parenteses ? GS1PARENS_MODE : 0);
    if (auto s = Codifica(simbologia, modo, entrada, r, ajusta, opcao))
        return s;
    const QString estrito = r.aviso;
    auto s = Codifica(simbologia, modo | GS1NOCHECK_MODE, entrada, r, ajusta, opcao);
    if (s || r.aviso.isEmpty())
        r.aviso = estrito;
    return s;
}

// ---- ^BC Code 128 -----------------------------------------------------------------------------

// The printer checks nothing, but a reader refuses what GS1 forbids: libzint's complaint about the
// element string (a wrong check digit, a date that does not exist) is kept as a warning.
QString VerificaGs1(const QByteArray& gs1) {
    if (gs1.isEmpty() || gs1.size() > ZINT_MAX_DATA_LEN)
        return {};
    PSimboloZint s(ZBarcode_Create());
    if (!s)
        return {};
    s->symbology = BARCODE_GS1_128;
    s->input_mode = GS1_MODE;
    const int resultado =
        ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(gs1.constData()), int(gs1.size()));
    return resultado != 0 ? QString::fromUtf8(s->errtxt) : QString();
}

// Bars and spaces of `larguras` modules, from a bar.
void ElementosEmPontos(const QList<int>& larguras, int modulo, int altura, TSimboloZpl& r) {
    int x = 0;
    for (qsizetype i = 0; i < larguras.size(); ++i) {
        const int pontos = larguras[i] * modulo;
        if (i % 2 == 0)
            r.barras << QRect(x, 0, pontos, altura);
        x += pontos;
    }
    r.tamanho = QSize(x, altura);
}

// ---- ^BX Data Matrix ---------------------------------------------------------------------------

// The ECC 200 sizes libzint numbers 1..30 (option_2), as rows x columns.
int TamanhoDataMatrix(int linhas, int colunas) {
    static const int tamanhos[][2] = {
        {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
        {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
        {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
        {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48},
    };
    for (int i = 0; i < int(std::size(tamanhos)); ++i)
        if (tamanhos[i][0] == linhas && tamanhos[i][1] == colunas)
            return i + 1;
    return 0;
}

PSimboloZint DataMatrix(const QList<QByteArray>& p, const QByteArray& dados, TSimboloZpl& r) {
    const QByteArray g = p.value(6).trimmed();
    const char escape = g.isEmpty() ? '~' : g[0];
    // Escapes: ~1 FNC1 (leading: GS1 data), ~dNNN a byte, ~~ the escape itself, ~X a control byte.
    QList<QByteArray> trechos{QByteArray()};
    bool gs1 = false;
    for (qsizetype i = 0; i < dados.size(); ++i) {
        const char c = dados[i];
        if (c != escape || i + 1 >= dados.size()) {
            trechos.last() += c;
            continue;
        }
        const char e = dados[++i];
        if (e == '1') {
            if (i == 1)
                gs1 = true;
            else if (gs1)
                trechos << QByteArray();
            else
                trechos.last() += '\x1d';
        } else if (e == 'd' && i + 3 < dados.size() && Digito(dados[i + 1]) && Digito(dados[i + 2]) &&
                   Digito(dados[i + 3])) {
            trechos.last() += char(dados.mid(i + 1, 3).toInt() & 0xff);
            i += 3;
        } else if (e == escape) {
            trechos.last() += escape;
        } else if (e >= '@' && e <= '_') {
            trechos.last() += char(e - '@');
        } else {
            trechos.last() += c;
            trechos.last() += e;
        }
    }
    const int qualidade = ParametroInteiroZpl(p, 2, 200);
    if (qualidade != 200)
        r.aviso = QStringLiteral("qualidade %1 de Data Matrix desenhada como ECC 200").arg(qualidade);
    const int tamanho = TamanhoDataMatrix(ParametroInteiroZpl(p, 4, 0), ParametroInteiroZpl(p, 3, 0));
    const int opcao = tamanho > 0 ? tamanho : (ParametroInteiroZpl(p, 7, 1) == 1 ? -DM_SQUARE : 0);
    auto ajusta = [](zint_symbol* s, int o) {
        if (o > 0)
            s->option_2 = o;
        else if (o < 0)
            s->option_3 = -o;
    };
    const QString antes = r.aviso;
    if (gs1) {
        const QByteArray comColchetes = Gs1ComColchetes(trechos);
        if (!comColchetes.isEmpty())
            if (auto s = CodificaGs1(BARCODE_DATAMATRIX, comColchetes, false, r, ajusta, opcao))
                return s;
    }
    auto s = Codifica(BARCODE_DATAMATRIX, DATA_MODE, trechos.join('\x1d'), r, ajusta, opcao);
    if (s && r.aviso.isEmpty())
        r.aviso = antes;
    return s;
}

// ---- ^BQ QR Code -------------------------------------------------------------------------------

PSimboloZint QrCode(const QList<QByteArray>& p, QByteArray dados, TSimboloZpl& r) {
    // The field data starts with the error correction level and the input mode: "QA,text".
    char nivel = ParametroLetraZpl(p, 3, 'Q');
    if (dados.size() >= 3 && dados[2] == ',' && QByteArray("HQML").contains(dados[0]) &&
        QByteArray("AM").contains(dados[1])) {
        nivel = dados[0];
        const bool manual = dados[1] == 'M';
        dados = dados.mid(3);
        // Manual input names the kind of data first; bytes carry their count in four digits.
        if (manual && !dados.isEmpty()) {
            const char tipo = dados[0];
            dados = dados.mid(1);
            if (tipo == 'B' && dados.size() >= 4 && SoDigitos(dados.left(4)).size() == 4)
                dados = dados.mid(4);
        }
    } else {
        r.aviso = QStringLiteral("dados do QR Code sem o prefixo de correção e modo (ex.: QA,)");
    }
    if (ParametroInteiroZpl(p, 1, 2) == 1)
        r.aviso = QStringLiteral("QR Code modelo 1 desenhado como modelo 2");
    const int ecc = nivel == 'L' ? 1 : nivel == 'M' ? 2 : nivel == 'H' ? 4 : 3;
    const QString antes = r.aviso;
    auto s = Codifica(
        BARCODE_QRCODE, DATA_MODE, dados, r, [](zint_symbol* z, int o) { z->option_1 = o; }, ecc);
    if (s && r.aviso.isEmpty())
        r.aviso = antes;
    return s;
}

} // namespace

bool SimboloZplSuportado(const QByteArray& nome) {
    return nome == "BC" || nome == "BE" || nome == "B2" || nome == "BX" || nome == "BQ";
}

TSimboloZpl CodificaSimboloZpl(const TComandoZpl& comando, const QByteArray& dados,
                               const TPadraoBarrasZpl& padrao, int pontosPorMm, char orientacaoPadrao) {
    TSimboloZpl r;
    const QList<QByteArray> p = comando.Parametros();
    r.orientacao = ParametroLetraZpl(p, 0, orientacaoPadrao);
    if (!QByteArray("NRIB").contains(r.orientacao))
        r.orientacao = orientacaoPadrao;
    const QByteArray& nome = comando.nome;
    // Bars far taller than any label are cut to a size that still fits in memory.
    const int altura = std::clamp(ParametroInteiroZpl(p, 1, padrao.altura), 1, 10000);
    const int modulo = std::clamp(padrao.modulo, 1, 10);
    r.modulo = modulo;
    const bool linear = nome == "BC" || nome == "BE" || nome == "B2";
    const bool legenda = linear && ParametroLetraZpl(p, 2, 'Y') == 'Y';
    r.legendaAcima = linear && ParametroLetraZpl(p, 3, 'N') == 'Y';

    if (nome == "BC") {
        // Built here as the printer builds it: libzint chooses its own subsets.
        const TCode128Zpl c = CodificaCode128Zpl(dados, ParametroLetraZpl(p, 5, 'N'));
        QStringList avisos;
        if (!c.aviso.isEmpty())
            avisos << c.aviso;
        if (c.Vazio()) {
            avisos.prepend(QStringLiteral("sem dados para o código de barras"));
            r.aviso = avisos.join(QStringLiteral("; "));
            return r;
        }
        const QString gs1 = VerificaGs1(c.gs1);
        if (!gs1.isEmpty())
            avisos << gs1;
        r.aviso = avisos.join(QStringLiteral("; "));
        ElementosEmPontos(LargurasCode128(c.valores), modulo, altura, r);
        if (legenda)
            r.legenda = c.legenda;
        return r;
    }

    PSimboloZint s;
    if (nome == "BE") {
        QByteArray d = SoDigitos(dados).left(12);
        s = Codifica(BARCODE_EANX, DATA_MODE, QByteArray(12 - d.size(), '0') + d, r);
    } else if (nome == "B2") {
        const int verificador = ParametroLetraZpl(p, 4, 'N') == 'Y' ? 1 : 0;
        s = Codifica(
            BARCODE_C25INTER, DATA_MODE, SoDigitos(dados), r, [](zint_symbol* z, int o) { z->option_2 = o; },
            verificador);
    } else if (nome == "BX") {
        s = DataMatrix(p, dados, r);
    } else if (nome == "BQ") {
        s = QrCode(p, dados, r);
    } else {
        r.aviso = QStringLiteral("código de barras não suportado");
    }
    if (!s)
        return r;

    if (linear) {
        LinearEmPontos(s.get(), modulo, nome == "B2" ? std::clamp(padrao.razao, 2.0, 3.0) : 0.0, altura, r);
        if (legenda)
            r.legenda = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    } else if (nome == "BX") {
        int lado = ParametroInteiroZpl(p, 1, 0);
        // Without a module size, ^BY's height is the symbol's height.
        if (lado <= 0)
            lado = padrao.altura / std::max(1, s->rows);
        r.modulo = std::clamp(lado, 1, 100);
        MatrizEmPontos(s.get(), r.modulo, r);
    } else {
        const int padraoQr = std::max(1, pontosPorMm / 4);
        r.modulo = std::clamp(ParametroInteiroZpl(p, 2, padraoQr), 1, 10);
        MatrizEmPontos(s.get(), r.modulo, r);
    }
    return r;
}
