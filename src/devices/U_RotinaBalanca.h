#pragma once
// The scale parser. A scale transmits its reading as text over and over; TBalanca turns each text
// into a weight and a stability flag. Three frame formats:
//   - fixed positions: a stability character and a weight field with implied decimals; the field
//     has no sign, and a text with a minus sign before it (blanks between allowed) is unusable;
//   - with a weighing sequence indicator (FormaEnvioPeso = 1): a new indicator starts a new weighing;
//   - bracketed (ProtocoloCapturaPeso = 2): "[12.345]", "[-0.005]", "[U12.345]" (U = not stable),
//     accepted only after the same weight arrived three times in a row.
// An unusable text never raises: the parser keeps showing the previous weight and stability, so the
// value never jumps to garbage. All memory (previous weight, counters, sequence indicator, TCP
// accumulator) carries from one text to the next for the whole station run.
//
// Positions are 1-based and count in the text after every carriage return and line feed has been
// removed. A field (weight, sequence indicator) at a position below 1 starts at the first character
// and is cut short at the end of the text; a stability character outside the text reads as empty.
//
// Pure: no ports, no sockets, no clock. Used by the reader thread only.

#include "TDateTime.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <optional>

class TBalanca {
  public:
    TBalanca() = default; // every setting and all state zero, false or empty

    // Parses one scale text (a variant holding text); afterwards Peso, PesoEstavel and
    // StringProcessada describe the result.
    void processarString(const QVariant& stringBalanca);

    // Assembles the frames of a TCP scale: appends the received fragment and returns the next
    // frame, the TamanhoBuffer characters (25 when it is not positive) after the start character
    // CaracterInicioString. An empty text means no frame could be taken. std::nullopt means not
    // enough text has arrived yet: the caller keeps (and weighs again) the text it had before.
    std::optional<QString> geraStringLeitura(const QString& str);
    // Drops the TCP fragments not yet taken as a frame: a new weighing must not finish a frame the
    // scale began before it.
    void DescartaFragmentos() { FStringSerial.clear(); }

    std::int16_t PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(std::int16_t v) { FPosicaoCaracterEstabilizacao = v; }
    QString CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void setCaracterPesoEstavel(const QString& v) { FCaracterPesoEstavel = v; }
    std::int16_t PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void setPosicaoInicioPeso(std::int16_t v) { FPosicaoInicioPeso = v; }
    std::int16_t TamanhoPeso() const { return FTamanhoPeso; }
    void setTamanhoPeso(std::int16_t v) { FTamanhoPeso = v; }
    std::int16_t CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void setCasasDecimaisPeso(std::int16_t v) { FCasasDecimaisPeso = v; }
    std::int16_t UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(std::int16_t v) { FUtilizaEstabilizacaoBalanca = v; }
    std::int16_t QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(std::int16_t v) { FQuantidadeVerificacoesPeso = v; }
    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    bool StringProcessada() const { return FStringProcessada; }
    // The last text gave its own weight; false when Peso is the previous weight shown again because
    // the text could not be used (or, in the bracketed format, was not yet confirmed).
    bool PesoLido() const { return FPesoLido; }
    // Whether, with these settings, PesoEstavel tells a settled weight from one in motion: a
    // stability character (UtilizaEstabilizacaoBalanca 1 with its position and character), the U of
    // the bracketed format, or a count of repeated equal readings (UtilizaEstabilizacaoBalanca 0
    // with a count above 0). False when every reading is declared stable (UtilizaProtocoloPrt1, a
    // weighing sequence indicator) or when no reading can ever be stable: then PesoEstavel says
    // nothing about the scale.
    bool IndicaEstabilidade() const;
    void setStringProcessada(bool v) { FStringProcessada = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    std::int16_t ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void setProtocoloCapturaPeso(std::int16_t v) { FProtocoloCapturaPeso = v; }
    std::int32_t CaracterInicioString() const { return FCaracterInicioString; }
    void setCaracterInicioString(std::int32_t v) { FCaracterInicioString = v; }
    TDateTime UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void setUltimaLeituraBalanca(TDateTime v) { FUltimaLeituraBalanca = v; }
    std::int16_t TamanhoBuffer() const { return FTamanhoBuffer; }
    void setTamanhoBuffer(std::int16_t v) { FTamanhoBuffer = v; }
    std::int16_t FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void setFormaEnvioPeso(std::int16_t v) { FFormaEnvioPeso = v; }
    std::int16_t PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void setPosicaoInicioIndicadorPesagem(std::int16_t v) { FPosicaoInicioIndicadorPesagem = v; }
    std::int16_t TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void setTamanhoIndicadorPesagem(std::int16_t v) { FTamanhoIndicadorPesagem = v; }

  private:
    // The steps of processarString; t is the text without carriage returns and line feeds.
    QStringView lerCaracterEstabilizacao(QStringView t) const;
    double divisorCasasDecimais() const;
    double extrairPeso(QStringView t, bool* lido = nullptr) const;
    double extrairSequenciaPesagem(QStringView t);
    double extrairPesoProtocolo2(QStringView t, bool* lido = nullptr);
    void rejeitar();

    std::int16_t FPosicaoCaracterEstabilizacao = 0;
    QString FCaracterPesoEstavel;
    std::int16_t FPosicaoInicioPeso = 0;
    std::int16_t FTamanhoPeso = 0;
    std::int16_t FCasasDecimaisPeso = 0;
    std::int16_t FUtilizaEstabilizacaoBalanca = 0;
    std::int16_t FQuantidadeVerificacoesPeso = 0;
    double FPesoAnterior = 0;         // last accepted weight: what an unusable text shows
    double FPesoAnteriorChecagem = 0; // last weight seen by the triple check of the bracketed format
    double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoLido = false;
    bool FPesoEstavelAnterior = false;
    bool FUtilizaProtocoloPrt1 = false;
    std::int16_t FProtocoloCapturaPeso = 0;
    QString FStringSerial; // TCP fragments not yet taken as a frame
    std::int32_t FCaracterInicioString = 0;
    TDateTime FUltimaLeituraBalanca = 0;
    std::int16_t FTamanhoBuffer = 0;
    std::int16_t FFormaEnvioPeso = 0;
    std::int16_t FPosicaoInicioIndicadorPesagem = 0;
    std::int16_t FTamanhoIndicadorPesagem = 0;
    std::int32_t QuantidadeVezesPesoVerificado = 0;
    std::int32_t QuantidadeChecagemPeso = 0;
    double vSeqPesagemAnterior = 0;
};
