// orvel-diag impressora: asks a ZPL label printer on host:port for its host status ("~HS"), as the
// station does before each label, and prints what the printer says, one name=value per line.
//
// Exit code: 0 when the printer answered and can print (a paused printer can: it keeps the
// label); 1 when it cannot be reached, does not answer, or reports what the station refuses
// (paper out, ribbon out, head open); 2 for a wrong command line.

#include "Excecoes.h"
#include "SaidaImpressora.h"
#include "Subcomandos.h"

namespace {

QString bandeira(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void ajudaImpressora(QTextStream& saida) {
    saida << "orvel-diag impressora --porta HOST:PORTA [--tempo MS]\n"
             "  Consulta o status (~HS) de uma impressora ZPL em rede, como a estação faz antes de cada\n"
             "  etiqueta, e mostra o que ela respondeu (nome=valor).\n"
             "  --tempo MS   espera pela resposta (padrão 2000)\n"
             "  Saída 0: respondeu e pode imprimir (em pausa, guarda a etiqueta); 1: inacessível, sem\n"
             "  resposta, ou sem papel, sem ribbon ou com a cabeça aberta.\n";
}

int executaImpressora(const QStringList& argumentos, Terminal& terminal) {
    QString porta;
    int tempo = 2000;
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (i + 1 >= argumentos.size()) {
            terminal.erro << "orvel-diag impressora: opção sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
        const QString valor = argumentos[++i];
        bool ok = true;
        if (a == QLatin1String("--porta"))
            porta = valor;
        else if (a == QLatin1String("--tempo"))
            tempo = valor.toInt(&ok);
        else
            ok = false;
        if (!ok || tempo <= 0) {
            terminal.erro << "orvel-diag impressora: opção inválida: " << a << ' ' << valor << '\n';
            return csUsoIncorreto;
        }
    }
    if (ClassificaPorta(porta) != TClassePorta::Tcp) {
        terminal.erro << "orvel-diag impressora: --porta HOST:PORTA é obrigatória (veja orvel-diag "
                         "impressora --help)\n";
        return csUsoIncorreto;
    }

    TTemposImpressora tempos = TemposImpressora();
    tempos.statusMs = tempo;
    DefineTemposImpressora(tempos);
    TStatusImpressoraZpl s;
    bool respondeu = false;
    try {
        respondeu = ConsultaStatusImpressora(porta, s);
    } catch (const EImpressora& e) {
        terminal.erro << e.Message() << " (" << e.Detalhe << ")\n";
        return csFalha;
    }
    terminal.saida << "porta=" << porta.trimmed() << '\n';
    terminal.saida << "respondeu=" << (respondeu ? "sim" : "nao") << '\n';
    if (!respondeu) {
        terminal.saida.flush();
        terminal.erro << "a impressora não respondeu ao status em " << tempo << " ms\n";
        return csFalha;
    }
    terminal.saida << "papel_acabou=" << bandeira(s.papelAcabou) << '\n'
                   << "ribbon_acabou=" << bandeira(s.ribbonAcabou) << '\n'
                   << "cabeca_aberta=" << bandeira(s.cabecaAberta) << '\n'
                   << "pausada=" << bandeira(s.pausada) << '\n'
                   << "buffer_cheio=" << bandeira(s.bufferCheio) << '\n'
                   << "temperatura_baixa=" << bandeira(s.temperaturaBaixa) << '\n'
                   << "temperatura_alta=" << bandeira(s.temperaturaAlta) << '\n'
                   << "formatos_no_buffer=" << s.formatosNoBuffer << '\n'
                   << "etiquetas_restantes=" << s.etiquetasRestantes << '\n';
    QString situacao = QStringLiteral("pronta");
    if (s.RecusaEtiqueta())
        situacao = s.MotivoRecusa();
    else if (s.pausada)
        situacao = QStringLiteral("em pausa: guarda as etiquetas até ser liberada");
    terminal.saida << "situacao=" << situacao << '\n';
    terminal.saida.flush();
    return s.RecusaEtiqueta() ? csFalha : csSucesso;
}
