-- Índices das ligações parcela → lançamento e recibo → parcela.
-- A lista de cobranças, a de documentos e o ON DELETE SET NULL das duas chaves percorriam as tabelas inteiras.
CREATE INDEX installments_finance_tx ON installments (finance_tx);
CREATE INDEX documents_receipt_of ON documents (receipt_of);
