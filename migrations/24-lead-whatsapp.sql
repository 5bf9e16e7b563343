-- 0025: WhatsApp publicado no site do lead (Prospecção). O telefone do Google Maps pode estar
-- desatualizado (já ser de outro negócio); a abordagem usa este número quando ele não está vazio.
ALTER TABLE leads ADD COLUMN whatsapp TEXT NOT NULL DEFAULT '';
