#include "LeituraCaixa.h"

#include "CaixasPostais.h"
#include "ClienteOPC.h"
#include "CodigosErro.h"
#include "FormatoModulo.h"
#include "JanelaPesagem.h"
#include "LeituraEquipamento.h"
#include "LinhaProducao.h"
#include "PerifericosEstacao.h"
#include "Query.h"
#include "Rotinas.h"

#include <optional>

namespace {
// Between two polls of the PLC's identifier item. The PLC has no mailbox to wake the engine, so it
// must be asked; 20 ms keeps a box's delay far below what the conveyor notices and the network and
// the PLC nearly idle, where asking without pause would keep both (and a core) busy.
constexpr int IntervaloConsultaPLC = 20;
// Between two attempts to read a PLC that does not answer (library missing, device away).
constexpr int IntervaloNovaTentativaPLC = 1000;
} // namespace

TLeituraCaixa::TLeituraCaixa(TEquipamentoLeitura equipamento)
    : FEquipamento(std::move(equipamento)), Q_PreEtiqueta(std::make_unique<TQuery>()) {
    Q_ASSERT(FEquipamento.caixas && FEquipamento.parar && FEquipamento.linha && FEquipamento.contagem);
}

TLeituraCaixa::~TLeituraCaixa() = default;

void TLeituraCaixa::Monitora(const QString& texto) const {
    if (FEquipamento.monitora)
        FEquipamento.monitora(texto);
}

void TLeituraCaixa::Aguarda(std::uint64_t geracao, QDeadlineTimer prazo) const {
    FEquipamento.caixas->AguardaAlteracao(geracao, prazo, FEquipamento.parar);
}

QString TLeituraCaixa::Le(TCaixaProducao& caixa, const QString& stringAnterior) {
    caixa.vERRO.clear();
    ++FEquipamento.contagem->iniciadas;
    if (FEquipamento.esteira == EsteiraAsuan)
        return LeituraAsuan(caixa, stringAnterior);
    if (FEquipamento.esteira == EsteiraTorfresma || FEquipamento.esteira == EsteiraWRAutomacao)
        return LeituraControladorServidor(caixa, stringAnterior);
    if (FEquipamento.esteira == EsteiraAplipack)
        return LeituraAplipack(caixa);
    return LeituraSerial(caixa);
}

QString TLeituraCaixa::LeituraAsuan(TCaixaProducao& caixa, const QString& stringAnterior) {
    std::optional<QString> texto;
    for (;;) {
        if (Parar())
            return QString();
        if (FEquipamento.sincronizacaoPendente()) {
            // The reading just taken is not yet acknowledged to the PLC.
            Aguarda(FEquipamento.caixas->Geracao(), QDeadlineTimer(IntervaloConsultaPLC));
            continue;
        }
        QString v;
        ++FEquipamento.contagem->consultasIdentificadorPLC;
        if (!FEquipamento.clienteOPC->LeItemOPC(99, v)) {
            if (Parar() || FalhaPLC(caixa, TFalhaPLC::LeituraIdentificador, ERROR_9996))
                return QString();
            continue;
        }
        if (v.isEmpty())
            v = QStringLiteral("0");
        if (v != QLatin1String("1")) {
            FFalhaPLC = TFalhaPLC::Nenhuma;
            // Nothing new: ask again shortly (a stop request ends the pause at once).
            Aguarda(FEquipamento.caixas->Geracao(), QDeadlineTimer(IntervaloConsultaPLC));
            continue;
        }
        if (FFalhaPLC == TFalhaPLC::LeituraIdentificador)
            FFalhaPLC = TFalhaPLC::Nenhuma;
        ++FEquipamento.contagem->leiturasDadosPLC;
        texto = FEquipamento.clienteOPC->LeDadosPLC();
        if (texto && !texto->isEmpty()) {
            FFalhaPLC = TFalhaPLC::Nenhuma;
            break;
        }
        if (Parar())
            return QString();
        // A reading signalled with no string or with data that cannot be read is not acknowledged,
        // so the identifier stays at 1 until the PLC clears it.
        if (texto ? FalhaPLC(caixa, TFalhaPLC::LeituraVazia, ERROR_0001) : FalhaPLC(caixa, TFalhaPLC::LeituraDados, ERROR_9997))
            return QString();
    }
    QString s = *texto;
    if (s == stringAnterior) {
        // The previous box's string presented again: refused once. It is acknowledged like any string
        // taken, so the PLC clears its identifier and goes on to its next string instead of offering
        // this one again; the engine keeps it as the previous string (its error path), so it never
        // becomes a new box.
        FEquipamento.sincroniza();
        s.clear();
    }
    if (s.isEmpty())
        caixa.vERRO = ERROR_0001;
    return s;
}

bool TLeituraCaixa::FalhaPLC(TCaixaProducao& caixa, TFalhaPLC falha, const QString& erro) {
    if (FFalhaPLC != falha) {
        FFalhaPLC = falha;
        caixa.vERRO = erro;
        return true;
    }
    // Already recorded: try again at a calm pace until the condition ends, rather than a row per
    // attempt.
    Aguarda(FEquipamento.caixas->Geracao(), QDeadlineTimer(IntervaloNovaTentativaPLC));
    return false;
}

QString TLeituraCaixa::LeituraControladorServidor(TCaixaProducao& caixa, const QString& stringAnterior) {
    QString s;
    for (;;) {
        const std::uint64_t geracao = FEquipamento.caixas->Geracao();
        s = RemoveBrancos(FEquipamento.caixas->Le(TCaixa::ssServerAutomatizacao));
        caixa.vERRO = ErroControlador(FEquipamento.esteira, s);
        // A text that is neither an error word nor in the layout of a reading is refused like a
        // serial reading of the wrong length, with the text in the message.
        if (caixa.vERRO.isEmpty() && !s.isEmpty() && !FormaDeLeitura(s))
            caixa.vERRO = ERROR_0019 + QStringLiteral(": ") + s;
        if (!caixa.vERRO.isEmpty()) {
            FEquipamento.caixas->Limpa(TCaixa::ControleValor);
            FEquipamento.caixas->Limpa(TCaixa::ssServerAutomatizacao);
            break;
        }
        if (!s.isEmpty() && s != FEquipamento.caixas->Le(TCaixa::ControleValor))
            break;
        if (Parar())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    const QString resultado = s != stringAnterior ? s : QString();
    FEquipamento.caixas->Escreve(TCaixa::ControleValor, s);
    Monitora(QStringLiteral("FStringAnterior   = ") + stringAnterior);
    Monitora(QStringLiteral("String Lida Atual = ") + s);
    return resultado;
}

double TLeituraCaixa::BuscaPreEtiqueta(TCaixaProducao& caixa, const QString& filtro, const QVariant& valor) {
    Q_PreEtiqueta->Close();
    Q_PreEtiqueta->SQL.clear();
    Q_PreEtiqueta->SQL << QStringLiteral(
                      "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
                      "  from orvel_pcp.pre_etiqueta pe\n"
                      " where ")
                      + filtro;
    Q_PreEtiqueta->ParamByName(filtro.section(QLatin1Char(':'), 1).trimmed()).SetAsVariant(valor);
    Q_PreEtiqueta->Open();
    if (Q_PreEtiqueta->IsEmpty()) {
        Q_PreEtiqueta->Close();
        caixa.vERRO = ERROR_0004;
        return 0;
    }
    const double id = Q_PreEtiqueta->FieldByName(QStringLiteral("id_pre_etiqueta")).AsFloat();
    caixa.vLinhaProducao = Q_PreEtiqueta->FieldByName(QStringLiteral("id_linha_producao")).AsInteger();
    Q_PreEtiqueta->Close();
    FEquipamento.linha->Verifica(caixa);
    return caixa.vERRO.isEmpty() ? id : 0;
}

QString TLeituraCaixa::LeituraAplipack(TCaixaProducao& caixa) {
    QString m;
    for (;;) {
        const std::uint64_t geracao = FEquipamento.caixas->Geracao();
        m = FEquipamento.caixas->Le(TCaixa::ssClientAutomatizacao);
        if (!m.isEmpty() && m != FEquipamento.caixas->Le(TCaixa::ControleValor))
            break;
        if (Parar())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    Monitora(QStringLiteral("Retorno PLC: ") + m);
    FEquipamento.caixas->Escreve(TCaixa::ControleValor, m);
    if (m.contains(QLatin1String("NO LEIDO"))) {
        caixa.vERRO = ERROR_0023;
        return QString();
    }
    const TMensagemAplipack msg = DecompoeAplipack(m);
    if (msg.alfa.isEmpty() || msg.alfa == QLatin1String("000000"))
        caixa.vERRO = ERROR_0001;
    else if (msg.gramas.isEmpty())
        caixa.vERRO = ERROR_0002;
    else if (msg.produtoInvalido)
        caixa.vERRO = ERROR_0001;
    // A weight or a product that is no number is no reading the controller meant: the row keeps the
    // message, so the refusal can be told from a box the controller did not weigh or read.
    if (!caixa.vERRO.isEmpty() && (msg.pesoInvalido || msg.produtoInvalido))
        return TextoLimitado(m);
    double idPreEtiqueta = 0;
    if (caixa.vERRO.isEmpty())
        idPreEtiqueta = BuscaPreEtiqueta(caixa, QStringLiteral("pe.id_alfa = :vIdAlfanumerico"),
                                         msg.alfa.isEmpty() ? QStringLiteral("0") : msg.alfa);
    if (!caixa.vERRO.isEmpty())
        return QString();
    return ::LeituraAplipack(msg, FloatToStr(idPreEtiqueta));
}

QString TLeituraCaixa::LeituraSerial(TCaixaProducao& caixa) {
    QString leitura;
    for (;;) {
        const std::uint64_t geracao = FEquipamento.caixas->Geracao();
        leitura = RemoveBrancos(FEquipamento.caixas->Le(TCaixa::ComPortLeitor));
        if (!leitura.isEmpty())
            break;
        if (Parar())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    const auto limpaBuffers = [this] { FEquipamento.perifericos->LimpaBuffersSerial(); };
    if (leitura.size() != 25) {
        caixa.vERRO = ERROR_0019 + QStringLiteral(": ") + leitura;
        limpaBuffers();
        return LeituraZerada;
    }
    const QString id = leitura.mid(9, 10);
    if (id.trimmed().isEmpty() || id == QLatin1String("0000000000"))
        caixa.vERRO = ERROR_0001;
    // The box's line gives its weighing window; validation takes the pre-label id from the reading.
    if (caixa.vERRO.isEmpty())
        BuscaPreEtiqueta(caixa, QStringLiteral("pe.id_pre_etiqueta = :id_pre_etiqueta"), TextoParaReal(id, 0));
    if (caixa.vERRO.isEmpty()) {
        const QString peso = FEquipamento.janelaPesagem->Pesa(caixa.vLimite, FEquipamento.sincroniza, caixa.Peso_Gravar);
        // Stopped while the box was weighed: the operator's stop is no scale fault. The box was not
        // taken (no row, no error label); read again after the start, it is a box like any other.
        if (Parar()) {
            limpaBuffers();
            return QString();
        }
        const auto gramas = peso.isEmpty() ? std::nullopt : GramasDoPeso(peso);
        if (gramas)
            leitura += *gramas + QLatin1Char('g');
        else
            caixa.vERRO = ERROR_0002;
    }
    limpaBuffers();
    return leitura;
}
