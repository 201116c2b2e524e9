import "@fontsource/roboto/300.css";
import "@fontsource/roboto/400.css";
import "@fontsource/roboto/500.css";
import "@fontsource/roboto/700.css";
import "../styles/globals.css";
import type { AppProps } from "next/app";
import Head from "next/head";
import { AccountProvider } from "../account/AccountProvider";
import { SignInRegistryProvider } from "../auth/SignInRegistry";
import { NativeEventListener } from "../bridge/NativeEventListener";
import { AddressRouter } from "../shell/AddressRouter";
import { AppRoot } from "../shell/AppRoot";
import { RouteGate } from "../shell/RouteGate";

export default function App({ Component, pageProps }: AppProps) {
  return (
    <>
      <Head>
        <title>Zelk Trelvo</title>
      </Head>
      <AppRoot>
        <AccountProvider>
          <SignInRegistryProvider>
            <NativeEventListener>
              <AddressRouter>
                <RouteGate>
                  <Component {...pageProps} />
                </RouteGate>
              </AddressRouter>
            </NativeEventListener>
          </SignInRegistryProvider>
        </AccountProvider>
      </AppRoot>
    </>
  );
}
