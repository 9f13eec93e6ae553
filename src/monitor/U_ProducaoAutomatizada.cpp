#include "U_ProducaoAutomatizada.h"

#include "Aplicacao.h"
#include "U_ORVEL.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1024, 700);

    auto* topo = new QFormLayout;
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    topo->addRow(QStringLiteral("Estação de Trabalho"), edtestacao);

    edtprogresso = new QLineEdit(QStringLiteral("Parado"), this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont f = edtprogresso->font();
    f.setPixelSize(32);
    edtprogresso->setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(edtprogresso);
    layout->addStretch();
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() = default;

void TF_ProducaoAutomatizada::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Guarda(this, [this] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow() {
    edtestacao->setText(NomeEstacao());
    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
}
