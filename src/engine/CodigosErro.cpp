/*
 * Defines the refusal and failure texts declared in the header, one constant per code. It also
 * builds the ordered list of all of them and the detailed ERROR_0022 text. The header's promise
 * that these texts never change covers every literal here, spacing and punctuation included.
 */
#include "CodigosErro.h"

#include "FormatoModulo.h"

// Each constant's prefix repeats its own name, as in "ERROR_0001: ", which is how grids and
// reports find the code.
const QString ERROR_0001 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
const QString ERROR_0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
const QString ERROR_0003 = QStringLiteral("ERROR_0003: Peso fora do range ou diferente com o primário");
const QString ERROR_0004 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
const QString ERROR_0005 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
const QString ERROR_0006 = QStringLiteral("ERROR_0006: Código sem ordem de produção");
const QString ERROR_0007 = QStringLiteral("ERROR_0007: Peso médio não coincide com pesagem");
const QString ERROR_0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
const QString ERROR_0009 = QStringLiteral("ERROR_0009: Peso acima do permitido");
const QString ERROR_0010 = QStringLiteral("ERROR_0010: Não leitura de quantidade de peças");
const QString ERROR_0011 = QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido");
const QString ERROR_0012 = QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido");
const QString ERROR_0013 = QStringLiteral("ERROR_0013: Quantidade de OP acima do permitido");
// The text is split over two lines only for width; it is one literal.
const QString ERROR_0014 =
    QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
const QString ERROR_0015 =
    QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
const QString ERROR_0016 = QStringLiteral("ERROR_0016: Item já concluído!");
// Adjacent literals join at compile time into one text. The trailing space in the first part is
// what separates "matéria" from "prima".
const QString ERROR_0017 = QStringLiteral(
    "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria "
    "prima que entrou na produção!");
const QString ERROR_0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
const QString ERROR_0019 =
    QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.");
const QString ERROR_0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
const QString ERROR_0021 =
    QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!");
const QString ERROR_0022 = QStringLiteral("ERROR_0022: Falta pesar o restante da O.P");
const QString ERROR_0023 = QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack");
const QString ERROR_0024 = QStringLiteral("ERROR_0024: Timeout do leitor (ERRO1) Torfresma");
const QString ERROR_0025 = QStringLiteral("ERROR_0025: Falha na leitura (ERRO2) Torfresma");
// "comunicaçõa" is how the plant's grids and reports have always shown it.
const QString ERROR_0026 = QStringLiteral("ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma");
const QString ERROR_0027 = QStringLiteral("ERROR_0027: Falha balança (ERRO4) Torfresma");
const QString ERROR_0028 = QStringLiteral("ERROR_0028: Timeout do leitor (No Read) WR");
// Codes from 9992 up concern the station or the engine rather than one box. TClienteOPC set-up
// raises 9993, 9994, 9995 and 9996.
const QString ERROR_9992 = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira");
const QString ERROR_9993 =
    QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
const QString ERROR_9994 = QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
const QString ERROR_9995 = QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
const QString ERROR_9996 =
    QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");
const QString ERROR_9997 =
    QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");
const QString ERROR_9998 =
    QStringLiteral("ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada");
const QString ERROR_9999 = QStringLiteral("ERROR_9999: Erro geral");

const QStringList& CodigosErro() {
    // The list holds all 36 texts: 0001 to 0028, then 9992 to 9999, in that order. It is a
    // function-local static, built once on the first call. That call must come after this file's
    // constants are initialised, not from another file's static initialiser.
    static const QStringList lista{
        ERROR_0001, ERROR_0002, ERROR_0003, ERROR_0004, ERROR_0005, ERROR_0006, ERROR_0007, ERROR_0008, ERROR_0009,
        ERROR_0010, ERROR_0011, ERROR_0012, ERROR_0013, ERROR_0014, ERROR_0015, ERROR_0016, ERROR_0017, ERROR_0018,
        ERROR_0019, ERROR_0020, ERROR_0021, ERROR_0022, ERROR_0023, ERROR_0024, ERROR_0025, ERROR_0026, ERROR_0027,
        ERROR_0028, ERROR_9992, ERROR_9993, ERROR_9994, ERROR_9995, ERROR_9996, ERROR_9997, ERROR_9998, ERROR_9999,
    };
    return lista;
}

// The text is longer than ERROR_0022 but keeps its "ERROR_0022: " prefix, so code-based colouring
// still matches. With restanteKg 1234.5, the amount shows with thousands grouping and two decimals
// in the module's separators.
QString MontaErro0022(const QString& ordemProducao, double restanteKg) {
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + ordemProducao
           + QStringLiteral(" ), falta pesar ") + FormatFloat(QStringLiteral("#,##0.00"), restanteKg)
           + QStringLiteral(" Kg, é necessário concluir a mesma!");
}
