// The line simulators' message formats, checked against the positions the station reads.

#include "MensagensLinha.h"
#include "SequenciaMensagens.h"

#include <gtest/gtest.h>

using namespace linha;

TEST(MensagensLinha, LeituraNasPosicoesDaEstacao) {
    const struct {
        qint64 produto, preEtiqueta;
        int pecas;
        qint64 gramas;
        const char* esperado;
    } casos[] = {
        {123456, 42, 3, 12345, "0001234560000000042R1003%12345g"},
        {0, 0, 0, 0, "0000000000000000000R1000%0g"},
        {1234567890, 12345678901, 123, 7, "2345678902345678901R1023%7g"}, // overlong fields keep their places
    };
    for (const auto& c : casos) {
        const QByteArray l = MontaLeitura(c.produto, c.preEtiqueta, c.pecas, c.gramas);
        // Worked case: 123456 becomes "000123456" in positions 1-9, and 42 becomes "0000000042" in
        // 10-19. Pieces 3 become "03" at 23-24 after a "0" at 22, and the weight follows "%"
        // unpadded.
        EXPECT_EQ(l, c.esperado);
        // Positions from 1: product 1-9, pre-label 10-19, "R" 20, "1" 21, pieces 23-24, "%" 25, weight 26-.
        EXPECT_EQ(l.mid(19, 2), "R1");
        EXPECT_EQ(l[24], '%');
        EXPECT_TRUE(l.endsWith('g'));
    }
}

TEST(MensagensLinha, CaracteresNosSlotsDoClp) {
    // The third argument fills unused slots, and text longer than the slot count is cut, e.g.
    // "ABCDE" in 3 slots gives 65, 66, 67.
    EXPECT_EQ(CodigosDosCaracteres("AB", 4, 0), (QList<quint16>{65, 66, 0, 0}));
    EXPECT_EQ(CodigosDosCaracteres("ABCDE", 3, 0), (QList<quint16>{65, 66, 67}));
    EXPECT_EQ(CodigosDosCaracteres("\xE7", 2, 32), (QList<quint16>{0xE7, 32})); // bytes are unsigned
}

TEST(MensagensLinha, EscritasDeUmaRequisicaoModbus) {
    const auto adu = [](const char* bytes, int n) { return QByteArray(bytes, n); };
    // transaction 1, protocol 0, length, unit 1, then the PDU
    const QByteArray escreveUm = adu("\x00\x01\x00\x00\x00\x06\x01\x06\x00\x62\x00\x01", 12);
    const QByteArray escreveDois =
        adu("\x00\x02\x00\x00\x00\x0b\x01\x10\x00\x62\x00\x02\x04\x00\x00\xff\xff", 17);
    const QByteArray le = adu("\x00\x03\x00\x00\x00\x06\x01\x03\x00\x63\x00\x01", 12);
    const QByteArray contagemErrada = adu("\x00\x02\x00\x00\x00\x0b\x01\x10\x00\x62\x00\x02\x02\x00\x00", 15);
    // A single-register write yields one write of (address, value).
    EXPECT_EQ(EscritasDaRequisicao(escreveUm), (QList<EscritaRegistro>{{98, 1}}));
    // A multi-register write yields one write per register, at consecutive addresses 98 and 99.
    EXPECT_EQ(EscritasDaRequisicao(escreveDois), (QList<EscritaRegistro>{{98, 0}, {99, 65535}}));
    // A read request yields no writes.
    EXPECT_TRUE(EscritasDaRequisicao(le).isEmpty());
    // A write whose byte count disagrees with its data yields nothing.
    EXPECT_TRUE(EscritasDaRequisicao(contagemErrada).isEmpty());
    // A frame cut one byte short also yields nothing.
    EXPECT_TRUE(EscritasDaRequisicao(escreveUm.left(11)).isEmpty());

    const QByteArray lixo = RespostaTrocada(le);
    EXPECT_EQ(lixo, adu("\x00\x04\x00\x00\x00\x05\x01\x03\x02\x00\x00", 11)); // another transaction's reply
}

TEST(MensagensLinha, PesoEMensagemAplipack) {
    const std::pair<qint64, const char*> pesos[] = {
        {0, "0.000"},      {1234, "1.234"},    {12345, "12.34"},     {99999, "99.99"},
        {123456, "123.4"}, {1234567, "01234"}, {999999999, "99999"}, {-5, "0.000"},
    };
    for (const auto& [gramas, texto] : pesos)
        EXPECT_EQ(PesoAplipack(gramas), texto) << gramas;

    const QByteArray m = MontaMensagemAplipack("A1B2", 654321, 12, 12345);
    ASSERT_EQ(m.size(), 25);
    // What the station takes, positions from 1: id 3-9, product 11-16, pieces 17-19, weight 21-25.
    EXPECT_EQ(m.mid(2, 7), "000A1B2");
    EXPECT_EQ(m.mid(10, 6), "654321");
    EXPECT_EQ(m.mid(16, 3), "012");
    EXPECT_EQ(m.mid(20, 5), "12.34");
    EXPECT_EQ(MontaMensagemAplipack("123456789", 1, 1, 1).mid(2, 7), "3456789");
}

TEST(MensagensLinha, RoteiroEEscapes) {
    // Lines starting with '#' and blank or whitespace-only lines are dropped, and a trailing CR is
    // removed. Inner spaces stay, as in "NO READ", and the escapes \r and \x41 become a carriage
    // return and 'A'.
    EXPECT_EQ(LeRoteiro("# comentário\nERRO1\r\n\n  \nNO READ\nA\\r\\x41\n"),
              (QList<QByteArray>{"ERRO1", "NO READ", "A\rA"}));
}

TEST(MensagensLinha, RespostasEmWindows1252) {
    const QString ok = QStringLiteral("200: Transação OK");
    const QByteArray bytes = BytesWindows1252(ok);
    EXPECT_EQ(bytes, QByteArray("200: Transa\xE7\xE3o OK"));
    EXPECT_EQ(TextoWindows1252(bytes), ok);
    // Bytes 0x80-0x9F map to Windows-1252 characters such as the euro sign and curly quotes, not
    // to control codes, in both directions.
    EXPECT_EQ(TextoWindows1252("\x80\x93"), QStringLiteral("€“"));
    EXPECT_EQ(BytesWindows1252(QStringLiteral("€–")), QByteArray("\x80\x96"));
}

TEST(MensagensLinha, SequenciaContinuaIntercalaErros) {
    Gerador g;
    g.controlador = Controlador::Torfresma;
    g.preEtiqueta = 10;
    g.erroCada = 2;
    QString erro;
    ASSERT_TRUE(g.pesos.Configura(QStringLiteral("1000,2000"), QString(), erro));
    auto s = SequenciaMensagens::Continua(std::move(g));
    QList<QByteArray> m;
    for (int i = 0; i < 10; ++i)
        m << *s.Proxima();
    // With erroCada 2, readings sit at even indices. Their pre-label counts 10, 11, and so on, and
    // their weights cycle 1000, 2000. Product 123456 and 1 piece are used when not set.
    EXPECT_EQ(m[0], MontaLeitura(123456, 10, 1, 1000));
    EXPECT_EQ(m[2], MontaLeitura(123456, 11, 1, 2000));
    // Errors cycle ERRO1 to ERRO4, so the fifth error is ERRO1 again.
    EXPECT_EQ((QList<QByteArray>{m[1], m[3], m[5], m[7], m[9]}),
              (QList<QByteArray>{"ERRO1", "ERRO2", "ERRO3", "ERRO4", "ERRO1"}));

    auto roteiro = SequenciaMensagens::Roteiro({"a", "b"});
    EXPECT_EQ(roteiro.Proxima(), QByteArray("a"));
    EXPECT_EQ(roteiro.Proxima(), QByteArray("b"));
    // A script that does not repeat ends with an empty optional.
    EXPECT_FALSE(roteiro.Proxima().has_value());

    auto repetido = SequenciaMensagens::Roteiro({"a", "b"}, true);
    QList<QByteArray> r;
    for (int i = 0; i < 5; ++i)
        r << repetido.Proxima().value_or("fim");
    EXPECT_EQ(r, (QList<QByteArray>{"a", "b", "a", "b", "a"}));
    EXPECT_TRUE(repetido.Continuo());
}

TEST(MensagensLinha, CodigoSerialNasPosicoesDaEstacao) {
    // The barcode the demo's reader sent for pre-label 1005 before it counted up.
    EXPECT_EQ(MontaCodigoSerial(1001, 1005, 10), "0000010010000001005100100");
    const QByteArray c = MontaCodigoSerial(1002, 55001, 8);
    // The station takes a 25-character barcode: product 1-9, pre-label 10-19, pieces 23-24.
    ASSERT_EQ(c.size(), 25);
    EXPECT_EQ(c.left(9), "000001002");
    EXPECT_EQ(c.mid(9, 10), "0000055001");
    EXPECT_EQ(c.mid(22, 2), "08");
    // Overlong fields keep their places.
    EXPECT_EQ(MontaCodigoSerial(1234567890, 12345678901, 123).size(), 25);
}

TEST(MensagensLinha, SequenciasDoLeitorEDoAplipackContamAsPreEtiquetas) {
    Gerador serial;
    serial.formato = Formato::Serial;
    serial.produto = 1001;
    serial.preEtiqueta = 50001;
    serial.pecas = 10;
    serial.erroCada = 3;
    serial.erros = {"12345", "0000010010000099999100100"};
    auto s = SequenciaMensagens::Continua(std::move(serial));
    QList<QByteArray> m;
    for (int i = 0; i < 8; ++i)
        m << *s.Proxima();
    // With erroCada 3, every third message is the next entry of erros. Errors do not use up a
    // pre-label, so the readings still count 50001 to 50006.
    EXPECT_EQ(m, (QList<QByteArray>{"0000010010000050001100100", "0000010010000050002100100", "12345",
                                    "0000010010000050003100100", "0000010010000050004100100",
                                    "0000010010000099999100100", "0000010010000050005100100",
                                    "0000010010000050006100100"}));

    // The plant's Aplipack ids are the pre-label number behind a prefix.
    Gerador aplipack;
    aplipack.controlador = Controlador::Aplipack;
    aplipack.formato = Formato::Aplipack;
    aplipack.produto = 2001;
    aplipack.preEtiqueta = 40001;
    aplipack.pecas = 12;
    aplipack.prefixoAlfa = "AP";
    aplipack.erroCada = 2;
    QString erro;
    ASSERT_TRUE(aplipack.pesos.Configura(QStringLiteral("672"), QString(), erro));
    auto a = SequenciaMensagens::Continua(std::move(aplipack));
    // This is MontaMensagemAplipack's layout: "AP" plus 40001 fills the id at 3-9, product
    // "002001" sits at 11-16, pieces "012" at 17-19, and 672 g is written "0.672".
    EXPECT_EQ(a.Proxima(), QByteArray("01AP40001;002001012;0.672"));
    // For this controller the interleaved error is "NO LEIDO", and the next reading takes
    // pre-label 40002.
    EXPECT_EQ(a.Proxima(), QByteArray("NO LEIDO"));
    EXPECT_EQ(a.Proxima(), QByteArray("01AP40002;002001012;0.672"));
}
