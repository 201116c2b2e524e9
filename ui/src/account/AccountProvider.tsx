import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { readSession } from "./sessionStore";
import { ANONYMOUS_USER, type User } from "./User";

export interface AccountService {
  currentUser: User;
  /** Loads the user record again, e.g. after the host reports a finished sign-in. */
  reloadCurrentUser(): Promise<User>;
}

export const AccountContext = createContext<AccountService | null>(null);

// No cloud client is built yet: the user record is the one kept with the session.
function loadCurrentUser(): User {
  const session = readSession();
  return session ? { kind: "signed-in", ...session.user } : ANONYMOUS_USER;
}

export function AccountProvider({ children }: { children: ReactNode }) {
  // Only rendered in the browser (AppRoot waits for the host's answer), so storage is there.
  const [currentUser, setCurrentUser] = useState<User>(loadCurrentUser);
  const reloadCurrentUser = useCallback(async () => {
    const user = loadCurrentUser();
    setCurrentUser(user);
    return user;
  }, []);
  const value = useMemo(() => ({ currentUser, reloadCurrentUser }), [currentUser, reloadCurrentUser]);
  return <AccountContext.Provider value={value}>{children}</AccountContext.Provider>;
}

export function useAccount(): AccountService {
  const account = useContext(AccountContext);
  if (!account) throw new Error("useAccount must be used within AccountProvider");
  return account;
}
