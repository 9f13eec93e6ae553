// Labels drawn as the printer prints them: dots at known places for each kind of field, text in
// every orientation, escapes and character sets, sizes, warnings, and malformed text that must
// neither crash nor hang.

#include "RenderizadorZpl.h"
#include "ComandosZpl.h"
#include "DesenhoZpl.h"
#include "InterpretadorZpl.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTransform>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray Etiqueta(const QByteArray& campos, const QByteArray& tamanho = "^PW400^LL300") {
    return "^XA" + tamanho + campos + "^XZ";
}

struct TPonto {
    int x, y;
    bool preto;
};

// `bytes` bytes of black dots (0xFF) in zlib's format and base64, as :Z64: carries them; deflated a
// piece at a time, so the test never holds them.
QByteArray Z64(qint64 bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, 9, Z_RLE) != Z_OK)
        return {};
    const QByteArray pedaco(1 << 20, '\xff');
    QByteArray saida;
    char buffer[1 << 16];
    for (qint64 feitos = 0; feitos < bytes;) {
        const qint64 n = std::min<qint64>(pedaco.size(), bytes - feitos);
        feitos += n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pedaco.constData()));
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, feitos == bytes ? Z_FINISH : Z_NO_FLUSH);
            saida.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return saida.toBase64();
}

// A line of /proc/self/status in bytes: VmRSS (resident now) or VmHWM (the peak since the last reset).
qint64 MemoriaDoProcesso(const QByteArray& campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith(campo + ':'))
            return linha.mid(campo.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Brings VmHWM down to the resident memory of now (Linux 4.0 and later).
bool ZeraPicoDeMemoria() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

// Each small label, and the dots that must (and must not) be printed.
TEST(RenderizadorZpl, PontosEmLugaresConhecidos) {
    // One row per label, its dots on the lines under it.
    // clang-format off
    const struct {
        const char* nome;
        QByteArray campos;
        QList<TPonto> pontos;
    } casos[] = {
        {"caixa com borda de 5", "^FO50,60^GB100,80,5^FS",
         {{50, 60, true}, {149, 139, true}, {54, 100, true}, {55, 100, false}, {100, 100, false},
          {145, 100, true}, {144, 100, false}, {150, 100, false}, {100, 59, false}, {49, 60, false}}},
        {"caixa cheia e caixa branca sobre ela", "^FO10,10^GB100,100,100^FS^FO40,40^GB20,20,20,W^FS",
         {{20, 20, true}, {50, 50, false}, {39, 50, true}, {60, 50, true}}},
        {"cantos arredondados", "^FO10,10^GB100,100,10,B,8^FS",
         {{10, 10, false}, {60, 10, true}, {10, 60, true}, {109, 109, false}, {60, 60, false}}},
        {"origem da etiqueta (^LH)", "^LH30,40^FO10,10^GB20,20,20^FS",
         {{40, 50, true}, {39, 50, false}, {40, 49, false}, {59, 69, true}, {60, 69, false}}},
        {"^FT põe o canto de baixo do gráfico na origem", "^FT50,100^GB20,30,20^FS",
         {{50, 70, true}, {50, 99, true}, {50, 100, false}, {50, 69, false}}},
        {"círculo", "^FO100,100^GC80,4^FS",
         {{100, 140, true}, {103, 140, true}, {105, 140, false}, {140, 140, false}, {179, 140, true},
          {180, 140, false}, {99, 140, false}, {140, 100, true}}},
        {"diagonal /", "^FO0,0^GD100,100,6,B,R^FS",
         {{2, 97, true}, {97, 2, true}, {50, 50, true}, {2, 2, false}, {97, 97, false}}},
        {"diagonal \\", "^FO0,0^GD100,100,6,B,L^FS",
         {{2, 2, true}, {97, 97, true}, {50, 50, true}, {2, 97, false}, {97, 2, false}}},
        {"gráfico hexadecimal comprimido", "^FO10,20^GFA,6,6,2,F00F,IF0^FS",
         {{10, 20, true}, {13, 20, true}, {14, 20, false}, {21, 20, false}, {22, 20, true}, {25, 20, true},
          {26, 20, false}, {10, 21, false}, {25, 21, false}, {10, 22, true}, {21, 22, true}, {22, 22, false}}},
        {"gráfico com linha repetida (:)", "^FO10,20^GFA,4,4,1,F0:^FS",
         {{10, 20, true}, {13, 21, true}, {14, 21, false}, {10, 22, false}}},
        // 1024 bytes of 16 per row: 64 rows, however few bytes were sent (b = 50).
        {"gráfico do tamanho do campo (c), não dos bytes enviados (b)", "^FO10,20^GFA,50,1024,16,!" + QByteArray(63, ':') + "^FS",
         {{10, 20, true}, {137, 20, true}, {138, 20, false}, {137, 83, true}, {10, 83, true}, {10, 84, false}}},
        {"gráfico :B64:", "^FO10,20^GFA,2,2,1,:B64:gOA=:1234^FS",
         {{10, 20, true}, {11, 20, false}, {10, 21, true}, {11, 21, true}, {12, 21, true}, {13, 21, false}}},
        {"gráfico :Z64:", "^FO10,20^GFA,2,2,1,:Z64:eJz7wA8AAfEBAA==:1234^FS",
         {{13, 20, true}, {14, 20, false}, {13, 21, false}, {14, 21, true}, {17, 21, true}}},
        {"campo reverso inverte o que está embaixo", "^FO50,50^GB200,100,100^FS^FO230,60^FR^GB50,50,50^FS",
         {{240, 80, false}, {260, 80, true}, {100, 80, true}, {229, 80, true}}},
        {"etiqueta reversa (^LR)", "^LRY^FO50,50^GB100,100,100^FS^FO75,75^GB50,50,50^FS^LRN^FO200,50^GB10,10,10^FS",
         {{60, 60, true}, {100, 100, false}, {205, 55, true}}},
        {"etiqueta de cabeça para baixo (^POI)", "^POI^FO0,0^GB10,10,10^FS",
         {{395, 295, true}, {390, 290, true}, {5, 5, false}}},
    };
    // clang-format on
    for (const auto& c : casos) {
        QStringList avisos;
        const QImage i = DesenhaEtiqueta(Etiqueta(c.campos), &avisos);
        ASSERT_EQ(i.size(), QSize(400, 300)) << c.nome;
        EXPECT_TRUE(avisos.isEmpty()) << c.nome << ": " << avisos.join(QLatin1Char('\n')).toStdString();
        for (const TPonto& p : c.pontos)
            EXPECT_EQ(Preto(i, p.x, p.y), p.preto) << c.nome << " (" << p.x << ", " << p.y << ")";
    }
}

// A text turned R, I or B is the upright text turned about its box (a block makes the box's size
// exact), and the box's top-left corner stays at the field origin.
TEST(RenderizadorZpl, TextoEmCadaOrientacao) {
    auto desenha = [](char o) {
        return DesenhaEtiqueta(
            Etiqueta("^FO100,100^A0" + QByteArray(1, o) + ",40,40^FB200,1,0,L^FDHello^FS", "^PW400^LL400"));
    };
    const QImage normal = desenha('N');
    const QRect caixa(100, 100, 200, 40);
    const QRect tinta = Tinta(normal);
    ASSERT_FALSE(tinta.isNull());
    EXPECT_TRUE(caixa.contains(tinta))
        << tinta.x() << "," << tinta.y() << " " << tinta.width() << "x" << tinta.height();
    EXPECT_GT(tinta.width(), 2 * tinta.height()); // written along the line
    EXPECT_LT(tinta.left(), 100 + 6);

    const struct {
        char orientacao;
        int graus;
    } casos[] = {{'R', 90}, {'I', 180}, {'B', 270}};
    for (const auto& c : casos) {
        const QImage girada = desenha(c.orientacao);
        const QImage esperada = normal.copy(caixa).transformed(QTransform().rotate(c.graus));
        const QRect onde(QPoint(100, 100), esperada.size());
        EXPECT_EQ(Pretos(girada), Pretos(girada, onde)) << c.orientacao << ": tinta fora da caixa girada";
        EXPECT_LT(Diferenca(esperada, girada.copy(onde)), 0.01) << c.orientacao;
    }
}

// ^FO places a text's cell, ^FT its baseline; without a block an R text still keeps the cell's
// top-left corner at the origin.
TEST(RenderizadorZpl, OrigemDoTexto) {
    const QImage fo = DesenhaEtiqueta(Etiqueta("^FO100,100^A0N,40,40^FDHEH^FS"));
    const QImage ft = DesenhaEtiqueta(Etiqueta("^FT100,200^A0N,40,40^FDHEH^FS"));
    const QRect a = Tinta(fo), b = Tinta(ft);
    // Capitals stand on the baseline: 31 dots down the cell of 40.
    EXPECT_NEAR(b.bottom(), 199, 1);
    EXPECT_NEAR(a.bottom(), 100 + 31, 2);
    EXPECT_GE(a.top(), 100);
    EXPECT_EQ(a.width(), b.width());
    const QImage r = DesenhaEtiqueta(Etiqueta("^FO100,100^A0R,40,40^FDHEH^FS"));
    const QRect c = Tinta(r);
    EXPECT_GE(c.left(), 100);
    EXPECT_LE(c.right(), 140);
    EXPECT_EQ(c.height(), a.width());
}

// Lines of a block: justification, wrapping at the block's width and the printer's overprint of
// what does not fit.
TEST(RenderizadorZpl, BlocoDeCampo) {
    const QImage centro = DesenhaEtiqueta(Etiqueta("^FO0,0^FB400,1,0,C^A0N,40,40^FDHH^FS"));
    EXPECT_NEAR(Tinta(centro).center().x(), 200, 3);
    const QImage direita = DesenhaEtiqueta(Etiqueta("^FO0,0^FB400,1,0,R^A0N,40,40^FDHH^FS"));
    EXPECT_NEAR(Tinta(direita).right(), 399, 5);
    const QImage esquerda = DesenhaEtiqueta(Etiqueta("^FO0,0^FB400,1,0,L^A0N,40,40^FDHH^FS"));
    EXPECT_NEAR(Tinta(esquerda).left(), 0, 5);

    const QByteArray texto = "^A0N,40,40^FDHHHH HHHH HHHH HHHH HHHH^FS";
    const QImage tres = DesenhaEtiqueta(Etiqueta("^FO0,0^FB200,3,10,L" + texto));
    const QRect t = Tinta(tres);
    EXPECT_LE(t.right(), 200);
    EXPECT_GT(t.height(), 2 * 50); // three lines of 40 + 10
    // Two lines allowed: the rest is printed over the second.
    const QImage duas = DesenhaEtiqueta(Etiqueta("^FO0,0^FB200,2,10,L" + texto));
    EXPECT_LT(Tinta(duas).bottom(), 2 * 50);
    // A block narrower than the font's width prints nothing; as wide as it, it prints.
    const struct {
        QByteArray campo;
        bool imprime;
    } larguras[] = {
        {"^FB0,1,0,L^A0N,40,40", false}, {"^FB39,1,0,L^A0N,40,40", false}, {"^FB40,2,0,L^A0N,40,40", true},
        {"^FB0,1,0,L^A0N,40,20", false}, {"^FB20,2,0,L^A0N,40,20", true},  {"^FB19,1,0,L^ADN,36,20", false},
        {"^FB20,2,0,L^ADN,36,20", true},
    };
    for (const auto& l : larguras)
        EXPECT_EQ(Pretos(DesenhaEtiqueta(Etiqueta("^FO0,0" + l.campo + "^FDHH^FS"))) > 0, l.imprime)
            << l.campo.toStdString();
    // \& breaks the line.
    const QImage quebra = DesenhaEtiqueta(Etiqueta("^FO0,0^FB400,2,0,L^A0N,40,40^FDH\\&H^FS"));
    EXPECT_GT(Tinta(quebra).height(), 40);
    EXPECT_LT(Tinta(quebra).width(), 40);
}

// ^FH escapes and the character sets: the same bytes drawn the same way however they are written.
TEST(RenderizadorZpl, EscapesEConjuntosDeCaracteres) {
    const QByteArray f = "^FO10,10^A0N,40,40";
    const struct {
        const char* nome;
        QByteArray a, b;
    } iguais[] = {
        {"escape hexadecimal", f + "^FH^FD_48_49^FS", f + "^FDHI^FS"},
        {"indicador escolhido", f + "^FH\\^FD\\48I^FS", f + "^FDHI^FS"},
        {"escape incompleto fica como está", f + "^FH^FD_4G^FS", f + "^FD_4G^FS"},
        {"UTF-8 (^CI28)", "^CI28" + f + "^FDÇão^FS", "^CI28" + f + "^FH^FD_C3_87_C3_A3o^FS"},
        {"página 850 (^CI0)", "^CI0" + f + "^FH^FD_80_C6o^FS", "^CI28" + f + "^FDÇão^FS"},
        {"Windows-1252 (^CI27)", "^CI27" + f + "^FH^FD_C7_E3o^FS", "^CI28" + f + "^FDÇão^FS"},
        {"^CF dá a fonte dos campos sem ^A", "^CF0,60^FO10,10^FDH^FS", "^FO10,10^A0N,60,60^FDH^FS"},
        {"til nos dados começa um comando de controle", f + "^FDHI~HSXX^FS", f + "^FDHI^FS"},
    };
    for (const auto& c : iguais) {
        const QImage a = DesenhaEtiqueta(Etiqueta(c.a)), b = DesenhaEtiqueta(Etiqueta(c.b));
        EXPECT_GT(Pretos(a), 0) << c.nome;
        EXPECT_TRUE(a == b) << c.nome;
    }

    // "Ç" in UTF-8 is one letter: as wide as "C", with the cedilla below it. The same two bytes in
    // the default set are two characters.
    const QImage cedilha = DesenhaEtiqueta(Etiqueta("^CI28" + f + "^FDÇ^FS"));
    const QImage c = DesenhaEtiqueta(Etiqueta("^CI28" + f + "^FDC^FS"));
    const QImage doisBytes = DesenhaEtiqueta(Etiqueta(f + "^FDÇ^FS"));
    EXPECT_NEAR(Tinta(cedilha).width(), Tinta(c).width(), 3);
    EXPECT_EQ(Tinta(cedilha).top(), Tinta(c).top());
    EXPECT_GT(Tinta(cedilha).bottom(), Tinta(c).bottom() + 3);
    EXPECT_GT(Tinta(doisBytes).width(), Tinta(cedilha).width() + 10);
}

// Bitmap fonts grow by whole multiples of their matrix.
TEST(RenderizadorZpl, FontesDeMatriz) {
    const QRect uma = Tinta(DesenhaEtiqueta(Etiqueta("^FO10,10^AEN,28,15^FDHHH^FS")));
    const QRect duas = Tinta(DesenhaEtiqueta(Etiqueta("^FO10,10^AEN,56,30^FDHHH^FS")));
    const QRect quase = Tinta(DesenhaEtiqueta(Etiqueta("^FO10,10^AEN,60,31^FDHHH^FS")));
    EXPECT_NEAR(duas.height(), 2 * uma.height(), 2);
    EXPECT_NEAR(duas.width(), 2 * uma.width(), 3);
    EXPECT_EQ(quase, duas);
    // Fixed pitch: each character takes its cell (15 dots + 5 between them).
    const QRect dez = Tinta(DesenhaEtiqueta(Etiqueta("^FO10,10^AEN,28,15^FDHHHHHHHHHH^FS")));
    EXPECT_NEAR(dez.width() - uma.width(), 7 * 20, 3);
}

// The label's size: ^PW and ^LL, the head's width and what the fields reach without them; the
// resolution sets the default width.
TEST(RenderizadorZpl, TamanhoDaEtiqueta) {
    EXPECT_EQ(DesenhaEtiqueta("^XA^PW640^LL480^XZ").size(), QSize(640, 480));
    EXPECT_EQ(DesenhaEtiqueta("^XA^FO10,10^GB50,200,2^FS^XZ").size(), QSize(104 * 8, 210));
    EXPECT_EQ(DesenhaEtiqueta("^XA^FO10,10^GB50,200,2^FS^XZ", nullptr, 12).width(), 104 * 12);
    EXPECT_EQ(DesenhaEtiqueta("^XA^FO10,10^GB50,200,2^FS^XZ", nullptr, 24).width(), 104 * 24);
    TOpcoesDesenhoZpl opcoes;
    opcoes.larguraPadrao = 300;
    opcoes.comprimentoPadrao = 100;
    const TEtiquetasDesenhadas r = TRenderizadorZpl(opcoes).Renderiza("^XA^XZ^XA^PW200^XZ");
    ASSERT_EQ(r.etiquetas.size(), 2);
    EXPECT_EQ(r.etiquetas[0].size(), QSize(300, 100));
    // ^PW is a printer setting: it stays for the labels that follow.
    EXPECT_EQ(TRenderizadorZpl().Renderiza("^XA^PW200^LL50^XZ^XA^XZ").etiquetas.value(1).size(),
              QSize(200, 50));

    EXPECT_EQ(TRenderizadorZpl::PontosPorMm(QStringLiteral("1")), 8);
    EXPECT_EQ(TRenderizadorZpl::PontosPorMm(QStringLiteral("2")), 12);
    EXPECT_EQ(TRenderizadorZpl::PontosPorMm(QStringLiteral("3")), 24);
    EXPECT_EQ(TRenderizadorZpl::PontosPorMm(QStringLiteral("")), 0);
}

// A command the renderer does not draw is a warning with its offset; the fields around it are drawn.
TEST(RenderizadorZpl, ComandoDesconhecidoViraAviso) {
    QStringList avisos;
    const QByteArray zpl =
        "^XA^PW200^LL100^FO10,10^GB20,20,20^FS^ZZ1,2^B3N,50^FD123^FS~XY^FO50,10^GB20,20,20^FS^XZ";
    const QImage i = DesenhaEtiqueta(zpl, &avisos);
    EXPECT_EQ(
        avisos,
        (QStringList{
            QStringLiteral("^ZZ (posição %1): comando desconhecido").arg(zpl.indexOf("^ZZ")),
            QStringLiteral("^B3 (posição %1): código de barras não suportado: o campo não foi desenhado")
                .arg(zpl.indexOf("^B3")),
            QStringLiteral("~XY (posição %1): comando de controle não desenhado").arg(zpl.indexOf("~XY")),
        }));
    EXPECT_TRUE(Preto(i, 15, 15));
    EXPECT_TRUE(Preto(i, 55, 15));
    // The unsupported bar code's data is not printed as text.
    EXPECT_EQ(Pretos(i), 2 * 20 * 20);
}

// Whatever arrives, the renderer answers with warnings and bounded images, never a crash or a hang.
TEST(RenderizadorZpl, TextoMalFormado) {
    const QByteArray casos[] = {
        "",
        "lixo sem comandos",
        "^",
        "^XA^FO",
        "^XA^FO10,10^FD texto sem fim",
        "^XA^PW999999999^LL999999999^FO1,1^GB5,5,5^FS^XZ",
        "^XA^FO-50,-50^GB-5,-5,-5^FS^XZ",
        "^XA^FO10,10^A0N,99999,99999^FDXX^FS^XZ",
        "^XA^FO10,10^AAN,99999,0^FDXX^FS^XZ",
        "^XA^GFA,999999999,999999999,1,FF^FS^XZ",
        "^XA^GFA,10,10,0,FF^FS^XZ",
        "^XA^GFA,4,4,2,zzzzzzzzzzzzzzzzzzzzF^FS^XZ",
        "^XA^GFA,8,8,2,:Z64:eJzzSM3JyQcABkgB8Q==:0000^FS^XZ",
        "^XA^BY99,99,99^BCN,-5^FD^FS^XZ",
        "^XA^BCN,50,Y,N,N,D^FD(99^FS^XZ",
        "^XA^BCN,50,Y,N,N^FD>8>8>8^FS^XZ",
        "^XA^BEN,50^FDabc^FS^XZ",
        "^XA^B2N,50^FD^FS^XZ",
        "^XA^FB-1,-1,-1,X,-1^FDtexto\\&\\&\\^FS^XZ",
        "^XA^FB1,9999,-9999,J,9999^FDpalavras e mais palavras^FS^XZ",
        "^XA^BQN,2,99^FDQA,^FS^XZ",
        "^XA^BQN,1,3^FDsem prefixo^FS^XZ",
        "^XA^BXN,0,200,999,999^FD~1~d999~^FS^XZ",
        "^XA^BXN,500,50,,,,~,2^FD~1~1~1^FS^XZ",
        "^XA^CC^^XA^CT~~CD,,^FO1,1^FDx^FS^XZ",
        "^XA^FH^FD_^FS^XZ",
        "^XA^CI29^FD\x00"
        "A^FS^XZ",
        "^XA^CI9999^FDx^FS^XZ",
        "^XA^FR^FR^LRY^POI^LS-99999^LH-5,-5^FO0,0^GC99999,99999^FS^XZ",
        "^XA^FO0,0^GD0,0,0,B,Q^FS^FO0,0^GE99999,1,1^FS^XZ",
        "^XZ^XZ^XA^XA^XA",
        "^XA^A@N,30,30,E:FONTE.TTF^FDx^FS^XZ",
    };
    for (const QByteArray& zpl : casos) {
        const TEtiquetasDesenhadas r = TRenderizadorZpl().Renderiza(zpl);
        for (const QImage& i : r.etiquetas) {
            EXPECT_LE(i.width(), TRenderizadorZpl::kLadoMaximo) << zpl.toStdString();
            EXPECT_LE(qint64(i.width()) * i.height(), TRenderizadorZpl::kAreaMaxima) << zpl.toStdString();
        }
    }
    EXPECT_EQ(TRenderizadorZpl().Renderiza("").avisos,
              QStringList{QStringLiteral("nenhuma etiqueta (^XA ... ^XZ) no texto")});
    EXPECT_TRUE(TRenderizadorZpl()
                    .Renderiza("^XA^PW999999999^XZ")
                    .avisos.value(0)
                    .contains(QStringLiteral("grande demais")));

    // Many labels: the first hundred are drawn.
    const TEtiquetasDesenhadas muitas = TRenderizadorZpl().Renderiza(QByteArray("^XA^LL8^XZ").repeated(150));
    EXPECT_EQ(muitas.etiquetas.size(), 100);
    EXPECT_FALSE(muitas.avisos.isEmpty());

    // Random bytes, and random commands made of the known names.
    QRandomGenerator aleatorio(16);
    const QByteArray pedacos[] = {"^XA",  "^XZ", "^FO", "^FT", "^A0N", "^FD", "^FS", "^GB",
                                  "^GFA", "^BC", "^BQ", "^BX", "^FB",  "^FH", "^FR", "^CI28",
                                  ",",    "1",   "99",  "-",   "_",    "~",   ">8",  "\xc3"};
    for (int n = 0; n < 200; ++n) {
        QByteArray zpl;
        for (int k = 0; k < 40; ++k)
            zpl += n % 2 ? pedacos[aleatorio.bounded(int(std::size(pedacos)))]
                         : QByteArray(1, char(aleatorio.bounded(256)));
        TRenderizadorZpl().Renderiza(zpl);
    }
}

// What one label may hold is bounded: the shapes past kMaximoElementos are not drawn, with a
// warning, and the next label starts afresh.
TEST(RenderizadorZpl, ElementosPorEtiquetaLimitados) {
    const int maximo = TInterpretadorZpl::kMaximoElementos;
    const QByteArray caixa = "^FO0,0^GB1,1,1^FS", depois = "^FO200,200^GB10,10,10^FS";
    const TEtiquetasDesenhadas r = TRenderizadorZpl().Renderiza(
        "^XA^PW400^LL300" + caixa.repeated(maximo - 1) + depois + "^XZ" + // exactly the maximum
        "^XA" + caixa.repeated(maximo) + depois + "^XZ" +                 // one more
        "^XA" + depois + "^XZ");
    ASSERT_EQ(r.etiquetas.size(), 3);
    EXPECT_TRUE(Preto(r.etiquetas[0], 205, 205));
    EXPECT_FALSE(Preto(r.etiquetas[1], 205, 205));
    EXPECT_TRUE(Preto(r.etiquetas[1], 0, 0));
    EXPECT_TRUE(Preto(r.etiquetas[2], 205, 205));
    EXPECT_EQ(r.avisos,
              QStringList{QStringLiteral("etiqueta 2: mais de %1 elementos: os campos seguintes não "
                                         "foram desenhados")
                              .arg(maximo)});
}

// Texts built to take gigabytes are drawn within a hundred megabytes: a compressed graphic is
// inflated only as far as its bitmap, a label's graphics and shapes are bounded, and a long text is
// never held as a whole list of commands or shapes.
TEST(RenderizadorZpl, MemoriaLimitada) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory: the process's peak says nothing here";
#endif
    constexpr qint64 kLimite = 100LL * 1024 * 1024;
    // 300 MB of black dots in about 300 KB, for a graphic of 10 bytes by 100 rows.
    const QByteArray bomba = "^FO10,20^GFA,1000,1000,10,:Z64:" + Z64(300LL << 20) + ":0000^FS";
    const struct {
        const char* nome;
        QByteArray zpl;
        QList<TPonto> pontos;
        QString aviso; // a warning that must be given; empty = none at all
    } casos[] = {
        {"gráfico :Z64: que infla até 300 MB",
         Etiqueta(bomba),
         {{10, 20, true}, {89, 119, true}, {90, 20, false}, {10, 120, false}},
         QString()},
        {"gráficos de 8 MB repetidos",
         Etiqueta(QByteArray("^FO0,0^GFA,8000000,8000000,1000,,^FS").repeated(16)),
         {},
         QStringLiteral("gráfico grande demais")},
        {"200 mil campos",
         Etiqueta(QByteArray("^FO0,0^GB1,1,1^FS").repeated(200000)),
         {{0, 0, true}},
         QStringLiteral("mais de 10000 elementos")},
    };
    // Fonts, painting and the like are set up once, outside the measure.
    TRenderizadorZpl().Renderiza(
        Etiqueta("^FO0,0^A0N,30,30^FDx^FS^FO0,0^GFA,2,2,1,:Z64:eJz7wA8AAfEBAA==:0^FS"));
    for (const auto& c : casos) {
        ASSERT_TRUE(ZeraPicoDeMemoria()) << "/proc/self/clear_refs";
        const qint64 antes = MemoriaDoProcesso("VmRSS");
        const TEtiquetasDesenhadas r = TRenderizadorZpl().Renderiza(c.zpl);
        const qint64 pico = MemoriaDoProcesso("VmHWM");
        ASSERT_GT(antes, 0);
        EXPECT_LT(pico - antes, kLimite) << c.nome << ": " << (pico - antes) / (1024 * 1024) << " MB";
        ASSERT_EQ(r.etiquetas.size(), 1) << c.nome;
        for (const TPonto& p : c.pontos)
            EXPECT_EQ(Preto(r.etiquetas[0], p.x, p.y), p.preto)
                << c.nome << " (" << p.x << ", " << p.y << ")";
        if (c.aviso.isEmpty())
            EXPECT_TRUE(r.avisos.isEmpty())
                << c.nome << ": " << r.avisos.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(r.avisos.join(QLatin1Char('\n')).contains(c.aviso))
                << c.nome << ": " << r.avisos.join(QLatin1Char('\n')).toStdString();
    }
}

// The reader: names, data and the prefix and delimiter changes.
TEST(ComandosZpl, LeituraDosComandos) {
    // A tilde ends field data as it ends any other command's: it starts a control command.
    const QList<TComandoZpl> c =
        LeComandosZpl("lixo^xa\r\n^FO10,\r\n20^A0N,30^FDa~jab^CC+\n+FS~hs+CD;+FO1;2+XZ");
    QStringList lidos;
    for (const TComandoZpl& k : c)
        lidos << QString::fromLatin1(k.Texto() + ' ' + k.dados + ' ' +
                                     QByteArray::number(k.Parametros().size()));
    EXPECT_EQ(lidos.join(QStringLiteral(" | ")).toStdString(),
              "^XA  1 | ^FO 10,20 2 | ^A 0N,30 2 | ^FD a 1 | ~JA b 1 | ^CC + 1 | ^FS  1 | ~HS  1 | ^CD ; 2 | "
              "^FO 1;2 2 | ^XZ  1");
    EXPECT_EQ(c[1].posicao, 9);
    EXPECT_EQ(c[1].Parametros(), (QList<QByteArray>{"10", "20"}));
    TComandoZpl gf;
    gf.dados = "A,4,4,2,F0,:";
    EXPECT_EQ(gf.Parametros(5), (QList<QByteArray>{"A", "4", "4", "2", "F0,:"}));
    EXPECT_EQ(ParametroInteiroZpl({"40.5"}, 0, 7), 40);
    EXPECT_EQ(ParametroInteiroZpl({""}, 0, 7), 7);
    EXPECT_EQ(ParametroInteiroZpl({"x"}, 0, 7), 7);
    EXPECT_EQ(ParametroInteiroZpl({"99999999999999999999"}, 0, 7), 1000000000);
    EXPECT_EQ(ParametroRealZpl({"1e999"}, 0, 2.5), 2.5);
}
