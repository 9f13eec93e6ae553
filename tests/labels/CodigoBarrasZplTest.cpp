// Bar codes of drawn labels read back by an independent decoder (zbarimg): each symbol and mode
// holds exactly the data the field gave it, GS1 identifiers and separators included.

#include "CodigoBarrasZpl.h"
#include "DesenhoZpl.h"
#include "LeitorCodigosBarras.h"

#include <gtest/gtest.h>

namespace {

TCodigoLidoZbarimg Codigo(const char* tipo, const QByteArray& dados, bool gs1 = false) {
    return TCodigoLidoZbarimg{QString::fromLatin1(tipo), dados, gs1};
}

// Net weight 24.200 kg, production 5 March 2025, expiry 5 March 2026, serial ABC, product 1003.
const QByteArray kGs1Lido = "3103024200"
                            "11250305"
                            "17260305"
                            "21ABC\x1d"
                            "2401003";

} // namespace

TEST(CodigoBarrasZpl, LidosDeVoltaPorOutroLeitor) {
    const struct {
        const char* nome;
        QByteArray campo;
        TCodigoLidoZbarimg esperado;
    } casos[] = {
        {"Code 128", "^BY3^BCN,120,Y,N,N^FDABC-123 x^FS", Codigo("CODE-128", "ABC-123 x")},
        {"Code 128 com invocações", "^BY3^BCN,120,Y,N,N^FD>:AB>5123456>6><Z^FS",
         Codigo("CODE-128", "AB123456>Z")},
        {"Code 128 girado", "^BY3^BCR,120,Y,N,N^FD00000052001^FS", Codigo("CODE-128", "00000052001")},
        // Subset C, then B, then A, whose pairs of digits are the characters' values ("52" is T).
        {"Code 128 de C para B e A", "^BY3^BCN,120,Y,N,N^FD>;382436>6CODE128>752375152^FS",
         Codigo("CODE-128", "382436CODE128TEST")},
        {"Code 128 modo automático", "^BY2^BCN,120,Y,N,N,A^FDAb12345678x>8z^FS",
         Codigo("CODE-128", "Ab12345678x\x1dz")},
        {"GS1-128 modo D com parênteses",
         "^BY2^BCN,120,Y,N,N,D^FD(3103)024200(11)250305(17)260305(21)ABC(240)1003^FS",
         Codigo("CODE-128", kGs1Lido, true)},
        {"GS1-128 modo D sem parênteses", "^BY2^BCN,120,Y,N,N,D^FD31030242001125030517260305^FS",
         Codigo("CODE-128", "31030242001125030517260305", true)},
        {"GS1-128 modo D com o dígito verificador calculado",
         "^BY2^BCN,120,Y,N,N,D^FD(01)0789000001001(10)LOTE7^FS",
         Codigo("CODE-128",
                "0107890000010016"
                "10LOTE7",
                true)},
        // Subset C up to the serial, which goes in B (a digit left without its pair before >6 would
        // be dropped, as the printer drops it).
        {"GS1-128 por FNC1 (>8) no modo N",
         "^BY2^BCN,120,Y,N,N^FD>;>831030242001125030517260305>621ABC>82401003^FS",
         Codigo("CODE-128", kGs1Lido, true)},
        // The GS1 example SSCC: 19 digits and the check digit the printer works out.
        {"modo U (SSCC)", "^BY2^BCN,120,Y,N,N,U^FD0010614141123456789^FS",
         Codigo("CODE-128", "00106141411234567897", true)},
        {"EAN-13", "^BY3^BEN,120,Y,N^FD590123412345^FS", Codigo("EAN-13", "5901234123457")},
        {"2 de 5 intercalado", "^BY3,2.5^B2N,120,Y,N,N^FD1234567890^FS", Codigo("I2/5", "1234567890")},
        {"2 de 5 com dígito verificador", "^BY3,3^B2N,120,Y,N,Y^FD123456789^FS",
         Codigo("I2/5", "1234567895")},
        {"QR Code", "^BQN,2,5^FDMA,ORVEL caixa 52001^FS", Codigo("QR-Code", "ORVEL caixa 52001")},
        {"QR Code em UTF-8", "^CI28^BQN,2,5^FDHA,Coxão mole^FS", Codigo("QR-Code", "Coxão mole")},
        {"QR Code com escape hexadecimal", "^BQN,2,5^FH^FDLA,A_2DB^FS", Codigo("QR-Code", "A-B")},
    };
    for (const auto& c : casos) {
        QStringList avisos;
        const QImage i = DesenhaEtiqueta("^XA^PW800^LL600^FO60,60" + c.campo + "^XZ", &avisos);
        EXPECT_TRUE(avisos.isEmpty()) << c.nome << ": " << avisos.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(LeCodigosBarras(i), QList<TCodigoLidoZbarimg>{c.esperado}) << c.nome;
    }
}

// Code 128 widths from the printer's subset rules, counted by hand: 11 modules for each symbol
// character (start, data, subset change, SHIFT, FNC1, check character) and 13 for the stop, quiet
// zones left out. Digits stay in subset B unless the data says otherwise (in mode N) or four of them
// come together (in the automatic modes).
TEST(CodigoBarrasZpl, ModulosDoCode128) {
    // clang-format off
    const struct {
        char modo;
        QByteArray dados;   // with ^FH: "_01" is the byte 1
        int caracteres;     // start and check character included, stop not
    } casos[] = {
        {'N', "000000500170", 14},                  // B: 12 digits
        {'N', ">:000000500170", 14},                // the same, B asked for
        {'N', ">;000000500170", 8},                 // C: 6 pairs
        {'N', ">;382436>6CODE128>752375152", 18},   // C 3 pairs, CODE B, 7 letters, CODE A, 4 pairs
        {'N', ">;12D34", 4},                        // a letter where a pair starts is skipped
        {'N', ">;1A23", 3},                         // a letter in a pair drops the pair
        {'N', ">;123>6A", 5},                       // 12, the 3 left alone is dropped, CODE B, A
        {'N', ">9333435", 5},                       // A: the pairs are A, B and C
        {'N', "AB>51234", 7},                       // A, B, CODE C, 12, 34
        {'N', ">;>80112", 5},                       // FNC1, 01, 12
        {'N', "A><B>=C", 7},                        // ">" and "~" are one character each
        {'N', "ab>4_01", 6},                        // SHIFT, then a control character of subset A
        {'A', "ABC123456", 9},                      // A, B, C, CODE C, three pairs
        {'A', "12345", 6},                          // C: 12, 34, CODE B, 5
        {'A', "AB12345", 8},                        // A, B, 1, CODE C, 23, 45
        {'A', "12", 3},                             // two digits alone: C
        {'A', ">;12AB", 6},                         // the printer picks the subsets: B
        {'A', "a_01b", 6},                          // B: a, SHIFT, control, b
        {'A', "_01_02a", 6},                        // A: two controls, CODE B, a
        {'U', "0010614141123456789", 13},           // C: FNC1, 10 pairs (the check digit added)
        {'D', "(01)0789000001001", 11},             // C: FNC1, 8 pairs (the check digit added)
        {'D', "(3103)020600(21)ABC(240)1003", 19},  // FNC1, 6 pairs, CODE B, ABC, FNC1, 2, CODE C, 3 pairs
    };
    // clang-format on
    for (const auto& c : casos) {
        const QByteArray campo = "^XA^PW2000^LL200^FO0,0^BY2^BCN,50,N,N,N," + QByteArray(1, c.modo) +
                                 (c.dados.contains('_') ? "^FH" : "") + "^FD" + c.dados + "^FS^XZ";
        const QImage i = DesenhaEtiqueta(campo);
        EXPECT_EQ(Tinta(i).width(), 2 * (11 * c.caracteres + 13)) << c.modo << " " << c.dados.toStdString();
    }
    // The demo box label's number at ^BY3: 501 dots, as the printer prints it.
    EXPECT_EQ(Tinta(DesenhaEtiqueta("^XA^PW800^LL200^FO0,0^BY3^BCN,50,N,N,N^FD000000500170^FS^XZ")).width(),
              501);
}

// Every character of subset B is read back: ">" and "~" through their invocation codes, "^" and "_"
// through ^FH.
TEST(CodigoBarrasZpl, TodosOsCaracteresDoSubconjuntoB) {
    // The space in the middle: the reader's text is trimmed.
    QByteArray esperado;
    for (char c = '!'; c <= '~'; ++c)
        esperado += c == 'P' ? QByteArray(" P") : QByteArray(1, c);
    QByteArray dados;
    for (char c : esperado) {
        dados += c == '>'   ? QByteArray("><")
                 : c == '~' ? QByteArray(">=")
                 : c == '^' ? QByteArray("_5E")
                 : c == '_' ? QByteArray("_5F")
                            : QByteArray(1, c);
    }
    QStringList avisos;
    const QImage i =
        DesenhaEtiqueta("^XA^PW2400^LL300^FO60,60^BY2^BCN,150,N,N,N^FH^FD" + dados + "^FS^XZ", &avisos);
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LeCodigosBarras(i), QList<TCodigoLidoZbarimg>{Codigo("CODE-128", esperado)});
}

// In mode D the printer adds the check digit of a number given one digit short: bars and
// interpretation line are those of the number written in full.
TEST(CodigoBarrasZpl, Gs1ModoDCalculaODigitoVerificador) {
    const struct {
        QByteArray curto, completo;
    } casos[] = {
        {"(01)0789000001001", "(01)07890000010016"},
        {"(01) 0789000001001 (10)LOTE7", "(01) 07890000010016 (10)LOTE7"},
        {"(00)10614141123456789", "(00)106141411234567897"},
        {"(02)0789000001001(37)12", "(02)07890000010016(37)12"},
        {"(414)789000000001", "(414)7890000000017"},
        {"010789000001001", "0107890000010016"},
    };
    for (const auto& c : casos) {
        auto desenha = [](const QByteArray& dados) {
            return DesenhaEtiqueta("^XA^PW800^LL300^FO40,40^BY2^BCN,100,Y,N,N,D^FD" + dados + "^FS^XZ");
        };
        const QImage curto = desenha(c.curto), completo = desenha(c.completo);
        EXPECT_GT(Pretos(completo), 0) << c.completo.toStdString();
        EXPECT_TRUE(curto == completo) << c.curto.toStdString();
    }
}

// Module sizes come from ^BY and the symbols' own parameters; the interpretation line goes below
// the bars (or above them), and ^FT puts the bars' bottom on the origin.
TEST(CodigoBarrasZpl, MedidasEmPontos) {
    // Code 128 of "12": start, C 12, check, stop = 46 modules.
    const QRect code128 = Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BY3^BCN,50,N,N,N^FD>;12^FS^XZ"));
    EXPECT_EQ(code128, QRect(100, 100, 46 * 3, 50));
    // The interpretation line below or above: the same bars, moved down by the line above them.
    const QImage semLegenda = DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BY3^BCN,50,N,N,N^FD>;12^FS^XZ");
    const QImage abaixo = DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BY3^BCN,50,Y,N,N^FD>;12^FS^XZ");
    const QImage acima = DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BY3^BCN,50,Y,Y,N^FD>;12^FS^XZ");
    const QImage barras = semLegenda.copy(100, 100, 138, 50);
    EXPECT_TRUE(abaixo.copy(100, 100, 138, 50) == barras);
    EXPECT_GT(Pretos(abaixo, QRect(100, 150, 138, 50)), 50); // the digits
    const QRect tintaAcima = Tinta(acima);
    EXPECT_GT(tintaAcima.bottom(), 150 + 10);
    EXPECT_TRUE(acima.copy(100, tintaAcima.bottom() - 49, 138, 50) == barras);
    EXPECT_GT(Pretos(acima, QRect(100, 100, 138, tintaAcima.bottom() - 49 - 100)), 50);
    const QRect ft = Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FT100,300^BY3^BCN,50,N,N,N^FD>;12^FS^XZ"));
    EXPECT_EQ(ft.bottom(), 299);
    EXPECT_EQ(ft.top(), 250);

    // Data Matrix "ABC" is 10 x 10 modules; QR version 1 is 21 x 21.
    EXPECT_EQ(Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BXN,5,200^FDABC^FS^XZ")).size(),
              QSize(50, 50));
    EXPECT_EQ(Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BXN,4,200,16,16^FDABC^FS^XZ")).size(),
              QSize(64, 64));
    EXPECT_EQ(Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO100,100^BQN,2,4^FDLA,ABC^FS^XZ")).size(),
              QSize(84, 84));
    // Without a module size, ^BY's height is the Data Matrix's height.
    EXPECT_EQ(Tinta(DesenhaEtiqueta("^XA^PW800^LL400^BY2,3,60^FO100,100^BXN,,200^FDABC^FS^XZ")).size(),
              QSize(60, 60));

    // The wide-to-narrow ratio of 2 of 5: a narrow element is the module, a wide one ratio times it.
    const int larguraRazao2 =
        Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO10,10^BY2,2^B2N,50,N^FD12^FS^XZ")).width();
    const int larguraRazao3 =
        Tinta(DesenhaEtiqueta("^XA^PW800^LL400^FO10,10^BY2,3^B2N,50,N^FD12^FS^XZ")).width();
    // "12": the bars of 1 and the spaces of 2 have two wide elements each, the stop one.
    EXPECT_EQ(larguraRazao3 - larguraRazao2, 5 * 2);
}

// A wrong GS1 check is still printed (the printer does not check), with a warning to see.
TEST(CodigoBarrasZpl, Gs1InvalidoImpressoComAviso) {
    QStringList avisos;
    const QByteArray zpl = "^XA^PW800^LL400^FO60,60^BY2^BCN,100,Y,N,N,D^FD(01)07890000010019^FS^XZ";
    const QImage i = DesenhaEtiqueta(zpl, &avisos);
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].startsWith(QStringLiteral("^BC (posição %1): ").arg(zpl.indexOf("^BC"))))
        << avisos[0].toStdString();
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("checksum"))) << avisos[0].toStdString();
    EXPECT_EQ(LeCodigosBarras(i), QList<TCodigoLidoZbarimg>{Codigo("CODE-128", "0107890000010019", true)});
}

// Identifiers split by their own lengths: fixed ones need no separator, variable ones run to FNC1.
TEST(CodigoBarrasZpl, IdentificadoresGs1) {
    const struct {
        QList<QByteArray> trechos;
        QByteArray esperado;
    } casos[] = {
        {{"0107890000010016"
          "3103024200"
          "10LOTE7"},
         "[01]07890000010016[3103]024200[10]LOTE7"},
        {{"21ABC", "2401003"}, "[21]ABC[240]1003"},
        {{"00106141411234567897"}, "[00]106141411234567897"},
        // 8005 runs to the end of its stretch: what follows belongs to it.
        {{"8005123456"
          "7003250305"
          "1234"},
         "[8005]12345670032503051234"},
        {{"0112345"}, ""}, // a GTIN cut short
        {{"2"}, ""},       // no identifier
        {{"5612"}, ""},    // no identifier starts with 56
    };
    for (const auto& c : casos)
        EXPECT_EQ(Gs1ComColchetes(c.trechos), c.esperado) << c.trechos.join('|').toStdString();
}
