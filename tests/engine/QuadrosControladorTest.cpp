// The texts a controller's connection is cut into, from the reads of its socket and the quiet times
// between them: a reading whatever its segments, an error word, anything else once, and a flood
// once and bounded.
#include "QuadrosControlador.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <variant>

void PrintTo(const TQuadrosControlador::TTexto& t, std::ostream* os) {
    *os << (t.cortado ? "cortado " : "") << t.bytes.size() << " bytes \"" << t.bytes.left(80).toStdString() << '"';
}

namespace {

using TTexto = TQuadrosControlador::TTexto;

const QByteArray Leitura = "0000010020000001002R1008%25000g";
const QByteArray Leitura2 = "0000010020000001003R1008%24100g";

// One read of the socket, or a quiet time of TQuadrosControlador::SilencioMs.
struct Silencio {};
using Passo = std::variant<QByteArray, Silencio>;

QByteArray Repetido(char c, qsizetype n) { return QByteArray(n, c); }

QByteArray Aleatorios(qsizetype n) {
    QRandomGenerator gerador(23);
    QByteArray r(n, '\0');
    for (char& c : r)
        c = char(gerador.bounded(256));
    return r;
}

// The bytes cut into reads of `tamanho`.
QList<Passo> EmLeituras(const QByteArray& bytes, qsizetype tamanho) {
    QList<Passo> r;
    for (qsizetype i = 0; i < bytes.size(); i += tamanho)
        r << Passo(bytes.mid(i, tamanho));
    return r;
}

TEST(QuadrosControlador, TextosDasLeiturasDoSocket) {
    const qsizetype maximo = TQuadrosControlador::MaximoBytesTexto;
    struct Caso {
        const char* nome;
        QList<Passo> passos;
        QList<TTexto> textos;  // every text handed over, oldest first
        bool aguardaNoFim = false; // a text still waits for its rest (or a flood is being dropped)
    } casos[] = {
        {"leitura em uma leitura do socket", {Leitura}, {{Leitura}}},
        {"leitura em dois segmentos", {Leitura.left(12), Leitura.mid(12)}, {{Leitura}}},
        {"leitura em três segmentos, um deles de um byte", {Leitura.left(20), Leitura.mid(20, 1), Leitura.mid(21)},
         {{Leitura}}},
        {"metade da leitura fica esperando", {Leitura.left(20)}, {}, true},
        {"metade da leitura, depois silêncio: entregue como está, e a outra metade sozinha",
         {Leitura.left(20), Silencio{}, Leitura.mid(20)},
         {{Leitura.left(20)}, {Leitura.mid(20)}}},
        {"duas leituras no mesmo segmento", {Leitura + Leitura2}, {{Leitura}, {Leitura2}}},
        {"CR LF, NUL e brancos entre os textos são ignorados", {QByteArray("\r\n\0 ", 4) + Leitura + "\r\n", "\r\n"}, {{Leitura}}},
        {"o que vem depois da leitura no mesmo segmento é outro texto", {Leitura + "XYZ"}, {{Leitura}, {"XYZ"}}},
        {"g entre as marcas não termina a leitura", {"0000010020000001002g1008%25000g"},
         {{"0000010020000001002g1008%25000g"}}},
        {"peso com vírgula", {"0000010020000001002R1008%25,5g"}, {{"0000010020000001002R1008%25,5g"}}},
        // Not the form of a reading: the text ends with its read, whatever it holds; the engine judges it.
        {"peças que não são número ainda têm a forma", {"0000010020000001002R10ab%25000g"},
         {{"0000010020000001002R10ab%25000g"}}},
        {"produto que não é número termina com a leitura do socket", {"abcdefghi0000001002R1008%25000g"},
         {{"abcdefghi0000001002R1008%25000g"}}},
        {"peso que não é número termina com a leitura do socket", {"0000010020000001002R1008%12x4g"},
         {{"0000010020000001002R1008%12x4g"}}},
        {"hello", {"hello"}, {{"hello"}}},
        {"palavra de erro", {"ERRO1"}, {{"ERRO1"}}},
        {"palavra de erro em dois segmentos", {"ER", "RO1"}, {{"ERRO1"}}},
        {"começo de palavra de erro, depois silêncio", {"NO R", Silencio{}}, {{"NO R"}}},
        {"palavra de erro com o que vier no mesmo segmento", {QByteArray("NO READ \x80 a\0b", 13)},
         {{QByteArray("NO READ \x80 a\0b", 13)}}},
        {"palavra de erro e leitura em segmentos separados", {"NO READ", Leitura}, {{"NO READ"}, {Leitura}}},
        {"texto do tamanho máximo inteiro", {Repetido('x', maximo)}, {{Repetido('x', maximo)}}},
        {"1 MB de A: uma vez, cortado", EmLeituras(Repetido('A', 1 << 20), 16 * 1024),
         {{Repetido('A', maximo), true}}, true},
        {"1 MB de A e silêncio: nada mais", EmLeituras(Repetido('A', 1 << 20), 16 * 1024) + QList<Passo>{Silencio{}},
         {{Repetido('A', maximo), true}}},
        {"depois do silêncio a inundação acabou", {Repetido('A', 1000), Silencio{}, "hello"},
         {{Repetido('A', maximo), true}, {"hello"}}},
        {"dígitos sem fim também são cortados", {Repetido('0', 1000)}, {{Repetido('0', maximo), true}}, true},
        {"64 KiB aleatórios: uma vez, cortado", EmLeituras(Aleatorios(64 * 1024), 16 * 1024) + QList<Passo>{Silencio{}},
         {{Aleatorios(64 * 1024).left(maximo), true}}},
        {"leitura logo depois de uma inundação não se perde", {Repetido('A', 1000), Leitura},
         {{Repetido('A', maximo), true}, {Leitura}}, true},
        {"leitura no meio da inundação, colada a dígitos", {Repetido('A', 1000) + "12" + Leitura + "AAA"},
         {{Repetido('A', maximo), true}, {Leitura}}, true},
        {"leitura que começou antes do corte", {Repetido('A', maximo - 10) + Leitura},
         {{Repetido('A', maximo - 10) + Leitura.left(10), true}, {Leitura}}, true},
        {"o resto da inundação depois da leitura achada é descartado, até o silêncio",
         {Repetido('A', 1000), Leitura + "AAA", Silencio{}, "hello"},
         {{Repetido('A', maximo), true}, {Leitura}, {"hello"}}},
        {"ERRO1 mil vezes: uma vez, cortado", {QByteArray("ERRO1").repeated(1000)},
         {{QByteArray("ERRO1").repeated(1000).left(maximo), true}}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TQuadrosControlador quadros(QList<QByteArray>{"ERRO1", "ERRO2", "ERRO3", "ERRO4", "NO READ"});
        QList<TTexto> textos;
        for (const Passo& p : c.passos) {
            if (const auto* bytes = std::get_if<QByteArray>(&p)) {
                textos += quadros.Recebe(*bytes);
            } else if (const auto t = quadros.Silencio()) {
                textos << *t;
            }
        }
        EXPECT_EQ(textos, c.textos);
        EXPECT_EQ(quadros.AguardaSilencio(), c.aguardaNoFim);
    }
}

// The error words are the line's controller's: a "Torfresma" text beginning like "NO READ" is taken
// at once, where a "WR Automação" one waits for the rest.
TEST(QuadrosControlador, PalavrasDoControladorDaLinha) {
    TQuadrosControlador torfresma(QList<QByteArray>{"ERRO1", "ERRO2", "ERRO3", "ERRO4"});
    TQuadrosControlador wr(QList<QByteArray>{"NO READ"});
    EXPECT_EQ(torfresma.Recebe("NO R"), QList<TTexto>{{"NO R"}});
    EXPECT_TRUE(wr.Recebe("NO R").isEmpty());
    EXPECT_EQ(wr.Recebe("EAD"), QList<TTexto>{{"NO READ"}});
}

} // namespace
