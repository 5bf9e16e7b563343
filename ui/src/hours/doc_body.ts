// The receipt's model text, until the document pages share theirs.
export function receipt_model_text(): string {
  return [
    "Recebi de **{{cliente.nome}}**{{cliente.documento}} a quantia de **{{documento.total}}**, referente a {{itens.lista}}.",
    "",
    "Para clareza, firmo o presente recibo.",
  ].join("\n");
}
