import { House, MapPinOff } from "lucide-react";
import { useLocation, useNavigate } from "react-router";
import { Button } from "../kit/Button";
import { EmptyState } from "../kit/EmptyState";

/**
 * What an address that no screen answers shows, inside the frame: the window has no address bar,
 * so the way back to Início is on the page itself.
 */
export function NotFoundPage() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <div className="mx-auto max-w-[1200px] px-8 py-16" data-not-found="">
      <EmptyState
        icon={MapPinOff}
        title="Página não encontrada"
        body={
          <>
            Nenhuma tela do Quorvelle atende o endereço <span className="font-mono text-[13px] text-fg">{pathname}</span>. Pode ser um link antigo
            ou com um erro de digitação.
          </>
        }
      >
        <Button variant="primary" icon={House} onClick={() => navigate("/")}>
          Voltar ao Início
        </Button>
      </EmptyState>
    </div>
  );
}
