#pragma once
// Drives the error table's preview from the station window the way an operator does.

#include "U_Preview.h"
#include "U_ProducaoAutomatizada.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

// "Imprimir tabela de erros" on `janela`; inside the preview, one print per file (an empty name
// prints to the printer the print dialog gives, running `entre` between two prints), then "Sair".
// False when no preview showed.
inline bool ImprimeNaPreview(TF_ProducaoAutomatizada& janela, const QStringList& arquivos,
                             const std::function<void()>& entre = {}) {
    bool mostrou = false;
    // Runs inside the preview's modal loop; never after this returns (it dies with it).
    QTimer conducao;
    conducao.setSingleShot(true);
    QObject::connect(&conducao, &QTimer::timeout, [&] {
        mostrou = QTest::qWaitFor([&] { return F_Preview && F_Preview->isVisible() && F_Preview->Executed; }, 5000);
        if (!F_Preview)
            return;
        for (int i = 0; mostrou && i < arquivos.size(); ++i) {
            if (i > 0 && entre)
                entre();
            F_Preview->ArquivoImpressao = arquivos[i];
            QTest::mouseClick(F_Preview->B_Imprime, Qt::LeftButton);
        }
        QTest::mouseClick(F_Preview->B_Sair, Qt::LeftButton);
    });
    conducao.start(0);
    QTest::mouseClick(janela.btnTabelaErros, Qt::LeftButton);
    // The preview is released once the events queued for it are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(F_Preview.isNull());
    return mostrou;
}
