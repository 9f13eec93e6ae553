// libFuzzer target: the scale parser must survive any text under any settings - no crash, no
// out-of-range read, no hang. Built and run by scripts/fuzz.
//
// Input layout: the first bytes choose the settings (positions, lengths, modes), the rest is cut
// at newlines into texts. Each text is parsed and also fed to the TCP frame assembler, whose
// frames are parsed in turn, as the station does with a TCP scale.

#include "U_RotinaBalanca.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Leitor {
    const std::uint8_t* dados;
    std::size_t tamanho;
    std::size_t pos = 0;
    int byte() { return pos < tamanho ? dados[pos++] : 0; }
    // Small values around the interesting range, negative ones included.
    std::int16_t pequeno() { return static_cast<std::int16_t>(static_cast<std::int8_t>(byte()) % 40); }
};

void confere(const TBalanca& b) {
    // A weight is always a real number: NaN or infinity would reach the box's recorded weight.
    if (!std::isfinite(b.Peso()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    Leitor l{dados, tamanho};
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(l.pequeno());
    b.setCaracterPesoEstavel(QString(QChar(l.byte())));
    b.setPosicaoInicioPeso(l.pequeno());
    b.setTamanhoPeso(l.pequeno());
    b.setCasasDecimaisPeso(static_cast<std::int16_t>(static_cast<std::int8_t>(l.byte()) * 4));
    b.setUtilizaEstabilizacaoBalanca(static_cast<std::int16_t>(l.byte() % 3));
    b.setQuantidadeVerificacoesPeso(l.pequeno());
    const int modos = l.byte();
    b.setUtilizaProtocoloPrt1(modos & 1);
    b.setProtocoloCapturaPeso((modos & 2) ? 2 : 0);
    b.setFormaEnvioPeso((modos & 4) ? 1 : 0);
    b.setPosicaoInicioIndicadorPesagem(l.pequeno());
    b.setTamanhoBuffer((modos & 8) ? l.pequeno() : static_cast<std::int16_t>(l.byte() * 2));
    b.setCaracterInicioString(l.byte());

    const QString resto = QString::fromLatin1(reinterpret_cast<const char*>(dados) + l.pos,
                                              static_cast<qsizetype>(tamanho - l.pos));
    for (const QString& texto : resto.split(QLatin1Char('\n'))) {
        b.processarString(QVariant(texto));
        confere(b);
        if (const auto quadro = b.geraStringLeitura(texto)) {
            b.processarString(QVariant(*quadro));
            confere(b);
        }
    }
    return 0;
}
