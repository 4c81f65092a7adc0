// Drives the studio's built-in remote page in the system's headless Chromium for the browser
// test. Usage: node remote_page.js <playwright-core dir> <chromium> <page address> <screenshot dir>
//
// Talks to the test by lines: it prints "viewer", "waiting-for-grant", "pressed-next", "done"
// (or "error <text>") on stdout, and waits for the line "granted" on stdin before it expects
// controller mode.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");

const [playwrightDir, executablePath, address, shots] = process.argv.slice(2);
const { chromium } = require(playwrightDir);

const lines = readline.createInterface({ input: process.stdin });
const waiting = [];
lines.on("line", (line) => {
  const next = waiting.shift();
  if (next) next(line.trim());
});
const nextLine = () => new Promise((resolve) => waiting.push(resolve));
const say = (text) => process.stdout.write(text + "\n");

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vsp-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    viewport: { width: 1280, height: 720 },
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.setDefaultTimeout(20000);
    // The page loads nothing from outside; any request off this server fails the run.
    const origin = new URL(address).origin;
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(origin) && !url.startsWith("ws://" + new URL(address).host) &&
          !url.startsWith("data:")) {
        say("error outside request " + url);
      }
    });

    await page.goto(address + "/viewer");
    await page.waitForFunction(() => {
      const counter = document.getElementById("viewerCounter").textContent;
      return /^Slide 1 of [2-9]/.test(counter) &&
        !document.getElementById("viewer").classList.contains("hidden");
    });
    await page.mouse.move(640, 360);
    await page.screenshot({ path: path.join(shots, "page-viewer.png") });
    say("viewer");

    // Asks for the controller role; the server keeps the page a viewer until the studio grants it.
    await page.click("#toController");
    say("waiting-for-grant");
    if ((await nextLine()) !== "granted") throw new Error("the test did not grant the role");
    await page.waitForFunction(() =>
      !document.getElementById("controller").classList.contains("hidden"));
    await page.screenshot({ path: path.join(shots, "page-controller.png") });

    await page.click("#next");
    say("pressed-next");
    await page.waitForFunction(() =>
      /^Slide 2 of/.test(document.getElementById("controllerCounter").textContent));

    await page.click("#black");
    await page.waitForFunction(() =>
      document.getElementById("controllerPill").textContent === "BLACKOUT");
    await page.screenshot({ path: path.join(shots, "page-controller-blackout.png") });
    await page.click("#toViewer");
    await page.mouse.move(600, 300);
    await page.waitForFunction(() =>
      document.getElementById("viewerPill").textContent === "BLACKOUT");
    await page.screenshot({ path: path.join(shots, "page-viewer-blackout.png") });
    say("done");
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    say("error " + String(error && error.message ? error.message : error).split("\n")[0]);
    process.exit(1);
  });
