#include "EtiquetaSerializada.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Raised with the request's layout: a change of TEtiqueta's fields (added, removed, reordered or
// retyped) must change it, so bytes written by another build are refused rather than misread.
// Version 1 had no origin (TOrigemEtiqueta); a label kept by a station of that build is still read,
// its origin left empty for the reader to fill from the kept row.
constexpr quint32 VersaoEtiqueta = 2;
constexpr quint32 VersaoSemOrigem = 1;
// Trips when TEtiqueta changes size: bring Campos and VersaoEtiqueta along, then this figure.
static_assert(sizeof(void*) != 8 || sizeof(TEtiqueta) == 1744, "TEtiqueta changed: update Campos and VersaoEtiqueta");
constexpr quint32 Assinatura = 0x4F455451; // "OETQ"

struct TGrava {
    QDataStream& s;
    void operator()(bool v) { s << v; }
    void operator()(int v) { s << qint32(v); }
    void operator()(std::int16_t v) { s << qint16(v); }
    void operator()(double v) { s << v; }
    // Weights and tares come from doubles: a double holds them exactly.
    void operator()(Extended v) { s << double(v); }
    void operator()(const QString& v) { s << v; }
    void operator()(const QVariant& v) { s << v; }
    void operator()(const TOrigemEtiqueta& o) { s << o.idProducaoAutomatica << o.idLoteEntrada << o.idLinhaProducao; }
    void operator()(const QList<QPair<QString, TLoteAbate>>& lista) {
        s << qint32(lista.size());
        for (const auto& [texto, lote] : lista)
            s << texto << lote.idLoteAbate << lote.quantidadePeca;
    }
};

struct TLe {
    QDataStream& s;
    void operator()(bool& v) { s >> v; }
    void operator()(int& v) {
        qint32 x = 0;
        s >> x;
        v = x;
    }
    void operator()(std::int16_t& v) {
        qint16 x = 0;
        s >> x;
        v = x;
    }
    void operator()(double& v) { s >> v; }
    void operator()(Extended& v) {
        double x = 0;
        s >> x;
        v = x;
    }
    void operator()(QString& v) { s >> v; }
    void operator()(QVariant& v) { s >> v; }
    void operator()(TOrigemEtiqueta& o) { s >> o.idProducaoAutomatica >> o.idLoteEntrada >> o.idLinhaProducao; }
    void operator()(QList<QPair<QString, TLoteAbate>>& lista) {
        qint32 n = 0;
        s >> n;
        lista.clear();
        for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            QPair<QString, TLoteAbate> item;
            s >> item.first >> item.second.idLoteAbate >> item.second.quantidadePeca;
            lista.append(item);
        }
    }
};

// Every field of the request that is data (the pointers to the job's widgets and queries are the
// caller's and never stored), in one order for both directions; `versao` is the layout's.
template <class E, class C>
void Campos(E& e, C&& c, quint32 versao) {
    c(e.iteracaoEtiquetas);
    c(e.geraLoteEntrada);
    c(e.geraProducaoAutomatica);
    c(e.validaTesteira);
    c(e.seta2ViaImpressa);
    c(e.idMotivoSegundaVia);
    c(e.validaPcPrdRastreabilidade);
    c(e.atualizaPrateleira);
    c(e.usaSpoolImpressora);
    c(e.imprimeTesteira);
    c(e.utilizaRendimento);
    c(e.OrdemProducaoGenerica);
    c(e.retornoValidacaoTesteira);
    c(e.qtdEtiquetas);
    c(e.validaQtdMinima);
    c(e.qtdPcMinima);
    c(e.validaQtdMaxima);
    c(e.qtdPcMaxima);
    c(e.validaPesoMinimoMaximo);
    c(e.pesoMinimo);
    c(e.pesoMaximo);
    c(e.ImprimePallet);
    c(e.PreEtiquetaID);
    c(e.PreEtiquetaQtdePecas);
    c(e.PreEtiquetasLeitura);
    c(e.idLoteEntradaGerado);
    c(e.origemProcessoLinha);
    c(e.operacaoProcessoTela);
    c(e.sequencialProduto);
    c(e.codigoProduto);
    c(e.unidadeMedidaProduto);
    c(e.tipoPrateleira);
    c(e.portaImpressora);
    c(e.qtdPC);
    c(e.validaTara);
    c(e.tara);
    c(e.taraEmbalagem);
    c(e.taraCaixa);
    c(e.validaPeso);
    c(e.pesoLiquido);
    c(e.pesoBruto);
    c(e.dataProducao);
    c(e.dataImpressa);
    c(e.validarDataValidade);
    c(e.dataValidade);
    c(e.dataAbate);
    c(e.dataCongelamento);
    c(e.sexo);
    c(e.producao);
    c(e.reimpressao);
    c(e.reprocessamento);
    c(e.reclassificacao);
    c(e.tipoMovimento);
    c(e.especieMovimento);
    c(e.numeroCaixa);
    c(e.codigoSif);
    c(e.numeroLote);
    c(e.idParametroLote);
    c(e.idLocalProducao);
    c(e.tipoEmbalagem);
    c(e.idOrdemVenda);
    c(e.sequencialPedido);
    c(e.idTabelaPcp);
    c(e.idItemTabelaPcp);
    c(e.idLoteAnteriorRep);
    c(e.cracha);
    c(e.idCarcacaPesagem);
    c(e.idLoteEntrada);
    c(e.banda);
    c(e.idLinhaProducao);
    c(e.codigoEmpresa);
    c(e.validaIdiomaProduto);
    c(e.idIdioma);
    c(e.idLayoutImpressao);
    c(e.idLayoutImpressaoSecundaria);
    c(e.imprimeCodigoFabricaCodBar);
    c(e.codigoFabricaCodBar);
    c(e.sqlFixaImpressao);
    c(e.codigoCliente);
    c(e.codigoProdutoSimilar);
    c(e.sequencialProdutoSimilar);
    c(e.idPallet);
    c(e.idGancheira);
    c(e.atualizaLoteAbate);
    c(e.nomeTerminal);
    c(e.listaLoteAbate);
    c(e.pesoPadraoReal);
    c(e.utilizaProcessoProducao);
    c(e.idProcesso);
    c(e.agruparProcesso);
    c(e.qtdeVara);
    c(e.idRecipienteIndustrial);
    c(e.taraTotalVara);
    c(e.pesoRecipiente);
    c(e.rastreabilidade);
    c(e.etiquetaInterna);
    c(e.atualizarQuantidadeEtiquetasInternasImpressas);
    c(e.dataBaseName);
    c(e.setaImpressaoClassificacaoFinalRastreabilidade);
    c(e.codigoBarrasEtiquetaInterna);
    c(e.idRecepcaoOrigem);
    c(e.idRastreioOrigem);
    c(e.etiquetaRetornoMateriaPrima);
    c(e.pesoRetornoMateriaPrima);
    c(e.qtdeEtiquetaRetorno);
    if (versao > VersaoSemOrigem)
        c(e.origem);
}

} // namespace

QByteArray SerializaEtiqueta(const TEtiqueta& etiqueta) {
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << Assinatura << VersaoEtiqueta;
    Campos(etiqueta, TGrava{s}, VersaoEtiqueta);
    return bytes;
}

bool LeEtiquetaSerializada(const QByteArray& bytes, TEtiqueta& etiqueta) {
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 assinatura = 0, versao = 0;
    s >> assinatura >> versao;
    if (s.status() != QDataStream::Ok || assinatura != Assinatura || versao < VersaoSemOrigem || versao > VersaoEtiqueta)
        return false;
    TEtiqueta lida;
    Campos(lida, TLe{s}, versao);
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return false;
    etiqueta = std::move(lida);
    return true;
}
