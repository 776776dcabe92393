"""Runs the code blocks of README.md and docs/ as a user copies them, and checks their links,
page by page: python3 docs_blocks_test.py PAGE (README.md, docs/usage.md, ...). Each block runs
through bash in a fresh folder that holds the files it names, with the built tool first on PATH;
its results are checked. Every block of the page must be run here or be named in ELSEWHERE with
the test that runs it, so that a block added to the docs and run by nothing fails this test.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "support"))
from doc_blocks import ROOT, block, blocks, first_line  # noqa: E402
from mixed_rate_corpus import write_recipe_corpus  # noqa: E402

TOOL = Path(os.environ["TIVORNA_BINARY"]).resolve()

# Blocks run by another test or check, by page and first line.
ELSEWHERE = {
    ("README.md", 'cmake -S . -B build && cmake --build build -j "$(nproc)"'): ".ci/run",
    ("docs/building.md", 'ctest --test-dir build -j "$(nproc)" --output-on-failure'): ".ci/run",
    ("docs/batch.md", "tivorna --batch LIST [--jobs N] [--skip-existing] [--shard K/N] "
     "[--progress | --no-progress]"): "OptionDocs.ReadmeBatchSynopsisNamesEveryBatchOption",
    ("docs/python.md", "# Python: the module into a virtual environment, from the checkout's root"):
        ".ci/checks/wheel.sh",
    ("docs/python.md", "# Dask: utterances through one room, by worker processes"): "python.dask",
    ("docs/python.md", "# Simulated rooms: a room of given places, and the command line's drawn "
     "rooms"): "python.simulate",
    ("docs/python.md", "# PyTorch: reverberant speech made on the fly by a DataLoader's worker "
     "processes"): "python.dataloader",
}


def fail(message):
    raise AssertionError(message)


def run_block(text, folder, environment=None):
    """The block's text through bash -e in folder; fails with its output unless it exits 0."""
    env = dict(os.environ, PATH=f"{TOOL.parent}:{os.environ['PATH']}")
    env.update(environment or {})
    done = subprocess.run(["bash", "-e", "-c", text], cwd=folder, env=env, capture_output=True,
                          text=True, timeout=300)
    if done.returncode != 0:
        fail(f"the block\n{text}\nexited {done.returncode}:\n{done.stdout}{done.stderr}")
    return done


def help_text():
    return subprocess.run([TOOL, "--help"], capture_output=True, text=True, check=True).stdout


def words(text):
    return " ".join(text.split())


def check_synopsis(text):
    """Every line of a synopsis block is a line of --help's usage, the program's name aside."""
    form = re.compile(r"^\s*(?:usage:\s+)?tivorna(?:\.exe)?\s+(.*)$")
    usage = [words(m.group(1)) for m in map(form.match, help_text().split("\n\n")[0].splitlines())
             if m]
    for line in text.splitlines():
        m = form.match(line)
        if m is None or words(m.group(1)) not in usage:
            fail(f"the synopsis line {line!r} is not one of --help's: {usage}")


def write_samples(path, count, seed):
    """count raw 16-bit samples of a fixed pseudo-random sequence."""
    state, data = seed, bytearray()
    for _ in range(count):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        data += ((state >> 48) - 32768).to_bytes(2, "little", signed=True)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(bytes(data))


def readme(folder):
    run = block("README.md", "./build/tool/tivorna data/speech.raw data/room.raw reverberant.raw")
    (folder / "build" / "tool").mkdir(parents=True)
    (folder / "build" / "tool" / "tivorna").symlink_to(TOOL)
    (folder / "data").symlink_to(ROOT / "data")
    run_block(run, folder)
    if (folder / "reverberant.raw").stat().st_size != (ROOT / "data" / "speech.raw").stat().st_size:
        fail("reverberant.raw does not hold as many samples as the speech")
    check_synopsis(block("README.md", "tivorna [OPTION]... SPEECH RESPONSE OUTPUT"))
    # The recipe in brief is the recipe's own command.
    brief = block("README.md", "tivorna --batch list.tsv --resample --align --snr 0:20 "
                  "--noise-offset random --seed 1234 \\")
    recipe = block("docs/recipe.md", recipe_first_line())
    if words(brief.replace("\\\n", " ")) not in words(recipe.replace("\\\n", " ")):
        fail("the README's recipe in brief is not the command of docs/recipe.md's recipe")
    return {run, brief, block("README.md", "tivorna [OPTION]... SPEECH RESPONSE OUTPUT")}


def usage(folder):
    synopsis = block("docs/usage.md", "tivorna clean_speech.raw h.raw out.raw")
    check_synopsis(synopsis)
    side_by_side = block("docs/usage.md",
                         'xargs -P "$(nproc)" -n 3 tivorna --threads 1 < triples.txt')
    for i in range(3):
        write_samples(folder / f"s{i}.raw", 3000 + 1000 * i, i + 1)
        write_samples(folder / f"h{i}.raw", 300, i + 7)
    (folder / "triples.txt").write_text("".join(f"s{i}.raw h{i}.raw o{i}.raw\n" for i in range(3)))
    run_block(side_by_side, folder)
    for i in range(3):
        if (folder / f"o{i}.raw").stat().st_size != (folder / f"s{i}.raw").stat().st_size:
            fail(f"xargs: o{i}.raw is not the length of s{i}.raw")
    sox = block("docs/usage.md", "sox speech.wav -t raw -e signed -b 16 -L -c 1 speech.raw")
    if shutil.which("sox") is None:
        fail("the raw format's block needs sox (Debian: sox, in .ci/packages)")
    subprocess.run(["sox", "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "16000", "-c", "1",
                    ROOT / "data" / "speech.raw", "speech.wav"], cwd=folder, check=True)
    subprocess.run(["sox", "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "48000", "-c", "1",
                    ROOT / "data" / "room.raw", "room.wav"], cwd=folder, check=True)
    shutil.copy(folder / "s0.raw", folder / "out.raw")
    run_block(sox, folder)
    if (folder / "speech.raw").read_bytes() != (ROOT / "data" / "speech.raw").read_bytes():
        fail("sox's raw form of speech.wav is not the samples it was made from")
    for made in ("h.raw", "out.wav"):
        if not (folder / made).stat().st_size:
            fail(f"the sox block made no {made}")
    return {synopsis, side_by_side, sox}


def recipe_first_line():
    return ("# The recipe: list.tsv holds speech, room, output, noise, SNR (empty: --snr), "
            "early target")


def report_rows(path):
    lines = path.read_text().splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def recipe(folder):
    text = block("docs/recipe.md", recipe_first_line())
    write_recipe_corpus(folder, ROOT / "data")
    run_block(text, folder)
    rows = report_rows(folder / "noisy" / "report.tsv")
    if [r["output"] for r in rows] != ["noisy/0001.wav", "noisy/0002.wav"]:
        fail(f"the recipe's report rows: {rows}")
    for row in rows:
        if not (row["snr_db"] and row["early"] and float(row["noise_gain"]) > 0):
            fail(f"a line of the recipe got no noise or early target: {row}")
        if not (folder / row["output"]).is_file() or not (folder / row["early"]).is_file():
            fail(f"the recipe wrote no {row['output']} or {row['early']}")
    if rows[1]["snr_db"] != "5":
        fail(f"the second line's own SNR was not taken: {rows[1]}")
    # The single run that the page says gives the first line's bytes.
    page = (ROOT / "docs" / "recipe.md").read_text()
    single = re.search(r"`(tivorna --resample --align --noise [^`]*)`", page, re.S)
    if single is None:
        fail("docs/recipe.md names no single run of the recipe")
    first_line_files = [folder / "noisy" / "0001.wav", folder / "early" / "0001.wav"]
    kept = [f.read_bytes() for f in first_line_files]
    run_block(words(single.group(1)), folder)
    if [f.read_bytes() for f in first_line_files] != kept:
        fail("the single run does not give the bytes of the list's first line")
    return {text, simulated_rooms(folder / "simulated"), rooms_block(folder), *scenes_blocks(folder)}


def scenes_blocks(folder):
    """The noise scenes' block and its list's example, on the recipe's corpus."""
    text = block("docs/recipe.md", "# Noise scenes: a background and a point source through the "
                 "speech's room, a report of each noise")
    run_block(text, folder)
    rows = report_rows(folder / "scenes" / "noises.tsv")
    if not 1 <= len(rows) <= 3 or any(r["output"] != "scenes/0001.wav" for r in rows):
        fail(f"the noise report of the scenes' block: {rows}")
    for row in rows:
        if (row["kind"] == "point-foreground") != (row["response"] in ("rooms/hall.wav",
                                                                     "rooms/office.wav")):
            fail(f"a point noise heard through no response of the room, or another with one: {row}")
    example = block("docs/recipe.md", "# NAME\tPATH\tKIND\tWEIGHT")
    (folder / "example.tsv").write_text(example)
    for name, source in (("hum", "cafe"), ("door", "street"), ("fan", "street")):
        shutil.copy(folder / "noises" / f"{source}.wav", folder / "noises" / f"{name}.wav")
    run_block("tivorna --resample --rooms halls.tsv --noises example.tsv --noise-count 3 --snr 10 "
              "clean/0001.wav @ scenes/example.wav", folder)
    return {text, example}


def rooms_block(folder):
    """The room set's block, on the recipe's corpus: the table, the draws and their report."""
    text = block("docs/recipe.md", "# Rooms: measure the responses, then draw each line's room "
                 "from a set")
    run_block(text, folder)
    table = (folder / "measures.tsv").read_text().splitlines()
    if len(table) != 4 or not table[0].startswith("response\tchannel\trate"):
        fail(f"the measure table of one mono and one stereo room: {table}")
    rows = report_rows(folder / "drawn" / "report.tsv")
    if [r["output"] for r in rows] != ["drawn/0001.wav", "drawn/0002.wav"]:
        fail(f"the rooms' report rows: {rows}")
    if rows[1]["response"] != "rooms/office.wav" or rows[0]["response"] not in (
            "rooms/hall.wav", "rooms/office.wav"):
        fail(f"the rooms' report names no response of the set: {rows}")
    if any(not r["t60_s"] or not r["c50_db"] for r in rows) or "," not in rows[1]["t60_s"]:
        fail(f"the rooms' report holds no measures of each channel: {rows}")
    return text


def simulated_rooms(folder):
    """The pool and the sim: run of the recipe's simulated rooms, on the bundled speech."""
    text = block("docs/recipe.md", "# Simulated rooms: a pool of 20 rooms, then a room of its own "
                 "for an output named 7")
    folder.mkdir()
    shutil.copy(ROOT / "data" / "speech.raw", folder / "speech.raw")
    run_block(text, folder)
    listed = (folder / "pool" / "rooms.tsv").read_text().splitlines()
    if len(listed) != 21 or not listed[0].startswith("#") or not listed[0].endswith("c50_db"):
        fail(f"the pool's list is not 20 rooms under a header: {listed[:2]}")
    rows = report_rows(folder / "report.tsv")
    if rows[0]["response"] != "sim:" or not rows[0]["sim_method"]:
        fail(f"the sim: run's report has no room: {rows}")
    return text


def batch(folder):
    plain = block("docs/batch.md", "# speech\tresponse\toutput")
    # The example's two lines at one rate each: a WAV pair and a raw pair.
    example = folder / "example"
    write_samples(example / "clean" / "0002.raw", 5000, 3)
    write_samples(example / "rooms" / "h.raw", 400, 4)
    speech = (ROOT / "data" / "speech.raw").read_bytes()[:20000]
    (example / "s.raw").write_bytes(speech)
    subprocess.run(["sox", "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "16000", "-c", "1",
                    "s.raw", "clean/0001.wav"], cwd=example, check=True)
    subprocess.run(["sox", "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "16000", "-c", "1",
                    ROOT / "data" / "room.raw", "rooms/hall.wav"], cwd=example, check=True)
    (example / "plain.tsv").write_text(plain)
    (example / "reverb").mkdir()
    run_block("tivorna --batch plain.tsv --no-progress", example)
    for output in ("reverb/0001.wav", "reverb/0002.raw"):
        if not (example / output).is_file():
            fail(f"the list's example wrote no {output}")
    write_recipe_corpus(folder, ROOT / "data")
    # The job array's script, task by task as Slurm would start them, on the recipe's list: the
    # shards together give the one-process recipe's bytes.
    script = block("docs/batch.md", "#!/bin/bash")
    script = script.replace("cd /shared/corpus\n", "")
    run_block(block("docs/recipe.md", recipe_first_line()), folder)
    expected = {p: p.read_bytes() for p in (folder / "noisy").glob("*.wav")}
    expected.update({p: p.read_bytes() for p in (folder / "early").glob("*.wav")})
    shutil.rmtree(folder / "noisy")
    shutil.rmtree(folder / "early")
    for task in range(2):
        run_block(script, folder, {"SLURM_ARRAY_TASK_ID": str(task), "SLURM_ARRAY_TASK_COUNT": "2"})
    for path, data in expected.items():
        if path.read_bytes() != data:
            fail(f"the job array's {path.relative_to(folder)} is not the one-process recipe's")
    return {plain, block("docs/batch.md", "#!/bin/bash")}


def library(folder):
    """The library's blocks, each built against the package the build installs for its tests."""
    prefix = Path(os.environ["TIVORNA_PACKAGE_PREFIX"])
    source = ROOT / "tests" / "package" / "uses_spectral.cpp"
    done = set()
    for i, (info, text) in enumerate(b for b in blocks("docs/library.md")):
        consumer = folder / f"consumer{i}"
        consumer.mkdir()
        shutil.copy(source, consumer / "app.cpp")
        if info == "cmake":
            (consumer / "third_party").mkdir()
            (consumer / "third_party" / "tivorna").symlink_to(ROOT)
            (consumer / "CMakeLists.txt").write_text(
                "cmake_minimum_required(VERSION 3.20)\nproject(app LANGUAGES CXX)\n"
                "add_executable(app app.cpp)\n" + text)
            run_block(f'cmake -S . -B build -DCMAKE_PREFIX_PATH="{prefix}" >/dev/null && '
                      'cmake --build build -j 2 >/dev/null && ./build/app', consumer)
        elif info == "sh":
            libdir = next(prefix.glob("lib*/pkgconfig")).parent
            run_block(text + "./app\n", consumer,
                      {"PKG_CONFIG_PATH": str(libdir / "pkgconfig")})
        done.add(text)
    return done


def accuracy(folder):
    """The warning line as the page gives it, said by the run the page names: a constant 32767
    through [1, -1] at 100,000 samples."""
    warning = block("docs/accuracy.md", "tivorna: the default arithmetic's rounding may put "
                    "samples up to 2.22e+03 units from the exact result (the speech's spectrum "
                    "dwarfs the response's, as with a loud DC offset); --fast keeps every sample "
                    "within one unit")
    (folder / "c.raw").write_bytes((32767).to_bytes(2, "little", signed=True) * 100000)
    (folder / "d.raw").write_bytes((1).to_bytes(2, "little", signed=True) +
                                   (-1).to_bytes(2, "little", signed=True))
    said = run_block("tivorna c.raw d.raw o.raw", folder).stderr
    if said != warning:
        fail(f"the run said {said!r}, the page {warning!r}")
    if "--fast" in run_block("tivorna --fast c.raw d.raw o.raw", folder).stderr:
        fail("--fast warned as the default does")
    return {warning}


PAGES = {
    "README.md": readme,
    "docs/usage.md": usage,
    "docs/recipe.md": recipe,
    "docs/batch.md": batch,
    "docs/library.md": library,
    "docs/building.md": lambda folder: set(),
    "docs/python.md": lambda folder: set(),
    "docs/accuracy.md": accuracy,
}


def anchors(path):
    """The anchors of a page's headings, as the usual Markdown renderers make them."""
    found = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        heading = re.match(r"^#+ (.*)", line)
        if heading:
            found.add(re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-"))
    return found


def check_links(page):
    """Every relative link of the page, outside code blocks, names a file and heading that exist."""
    path, inside = ROOT / page, False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            for target in re.findall(r"\]\(([^)]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                name, _, anchor = target.partition("#")
                dest = (path.parent / name).resolve() if name else path
                if not dest.exists():
                    fail(f"{page}: the link {target} names no file")
                if anchor and dest.suffix == ".md" and anchor not in anchors(dest):
                    fail(f"{page}: the link {target} names no heading of {dest.name}")


def main(page):
    check_links(page)
    if page not in PAGES:
        fail(f"no handler for {page}: add one to {__file__}")
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        os.environ["XDG_CACHE_HOME"] = str(folder / ".cache")
        work = folder / "work"
        work.mkdir()
        run = PAGES[page](work)
    for info, text in blocks(page):
        if text not in run and (page, first_line(text)) not in ELSEWHERE:
            fail(f"{page}: no test runs the block that begins {first_line(text)!r}")
    print(f"{page}: {len(blocks(page))} blocks, each run or checked")


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--pages":
        print("\n".join(PAGES))
    else:
        main(sys.argv[1])
