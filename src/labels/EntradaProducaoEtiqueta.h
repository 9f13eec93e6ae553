#pragma once
// The production entry records of a label a job records by itself: the box's stock entry
// (LOTE_ENTRADA) with the reprocessing of an earlier entry, the internal labels it ties and the
// automatic-production row; the pieces of each slaughter lot in the box; the box's shelf
// position; the cancellation of what was recorded, with its reason; the "printed" mark of a
// carcass's slaughter record; and a second copy's mark and record.
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job. It is created on the caller's thread,
// the only moment the caller's internal-label dataset is read (its ids are copied); from then on
// every operation runs on the job's thread, on the job's connection (the name given). The label
// record is the job's own copy, held by reference: the operations read it and write
// idLoteEntradaGerado and listaLoteAbate back into it.
//
// Statements commit one by one, as the job's others do; the shelf allocation and a cancellation
// each commit as one unit of their own.

#include "Etiqueta.h"

#include <QList>
#include <QString>
#include <functional>

// Reason codes of a cancellation; the failure's text follows the code.
namespace MotivoCancelamento {
inline const QString Prateleira = QStringLiteral("01-");
inline const QString LayoutSemLinha = QStringLiteral("02-");
inline const QString ErroLayout = QStringLiteral("03-");
inline const QString FalhaImpressao = QStringLiteral("04-Falha na impressão");
inline const QString LoteEntrada = QStringLiteral("05-");
inline const QString LoteAbate = QStringLiteral("06-");
} // namespace MotivoCancelamento

class TEntradaProducaoEtiqueta {
  public:
    // How the operations reach the operator and the caller's screen: the standard message dialog
    // (returns once the operator closed it) and a step run on the user-interface thread.
    struct TAmbiente {
        std::function<void(const QString& texto, int tamanhoFonte, bool som)> Mensagem;
        std::function<void(const std::function<void()>& passo)> Sincroniza;
    };

    TEntradaProducaoEtiqueta(TEtiqueta& etiqueta, QString banco, TAmbiente ambiente);

    // The box's stock entry and its companions; sets idLoteEntradaGerado. A failure is shown,
    // cancelled ("05-") and ends the job (EAbort).
    void GravaLoteEntrada();
    // The pieces of each slaughter lot of listaLoteAbate, added up per lot; the list is used up.
    // Nothing for a label that is not valid. A failure is shown, cancelled ("06-") and ends the job.
    void GravaLoteEntradaLoteAbate(bool etiquetaValida);
    // A shelf position for the box. False after a failure, which cancels the entry ("01-") and
    // tells the operator that the label is not printed, and why.
    bool OcupaPrateleira();
    // Undoes what the record's switches made the job record: frees the shelf position, removes
    // the entry with the reason (kept by the database) and gives a reprocessed entry back. All of
    // it commits together; with none of the switches set nothing is sent at all.
    void CancelaEtiqueta(const QString& motivo);
    // The slaughter record of the carcass (badge, day, company) marked printed, or its second copy.
    void MarcaImpressaoRegistroAbate();
    // A second copy: the box's entry marked (segunda_via = 1) and the copy recorded with its reason
    // and workstation. DesmarcaSegundaVia takes the mark back when the copy did not print; the
    // recorded copy stays.
    void RegistraSegundaVia();
    void DesmarcaSegundaVia();

    // The automatic-production row's equipment string: the reading, "%", the pieces in two
    // digits, "%", the net weight in grams and "g" ("R%03%12500g").
    static QString StringEquipamento(const TEtiqueta& e);
    // The internal labels (ids) the caller's dataset held when the job was created.
    const QList<double>& EtiquetasInternas() const { return FEtiquetasInternas; }

  private:
    void InsereLoteEntrada();
    void ReprocessaLoteAnterior();
    void VinculaEtiquetasInternas();
    void InsereProducaoAutomatica();
    void Mensagem(const QString& texto, int tamanhoFonte, bool som) const;

    TEtiqueta& FEtiqueta;
    QString FBanco;
    TAmbiente FAmbiente;
    bool FComEtiquetasInternas = false; // the caller's dataset was given and open
    QList<double> FEtiquetasInternas;
};
