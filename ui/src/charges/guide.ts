// The guide of the Cobrança screen. It names the Linux desktop notice ("aviso do sistema").
export const CHARGES_GUIDE = {
  how: [
    "Toda parcela a receber de Finanças aparece aqui, inclusive as que nasceram de propostas e contratos aceitos.",
    'Clique numa parcela: a mensagem vem pronta no tom certo (lembrete antes de vencer, "venceu" logo depois, 2ª cobrança passados 7 dias). Edite o que quiser.',
    "Abra no WhatsApp ou no e-mail e aperte enviar lá. A cobrança fica guardada no histórico da parcela e, se for cliente do CRM, no da empresa.",
    'Quando o dinheiro entrar, clique em "Recebi": a parcela é baixada em Finanças e, se veio de um documento, o recibo sai na hora.',
  ],
  why: "Cobrar é chato e fácil de esquecer. Com a lista e o texto prontos, cobrar leva 20 segundos e ninguém fica sem lembrete.",
  when: "Toda manhã, quando o aviso do sistema disser que há parcela atrasada, ou ao planejar o mês no calendário.",
};
