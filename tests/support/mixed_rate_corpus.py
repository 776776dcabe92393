"""Corpora of the recipe's kind: speech, rooms and noises at mixed rates, as WAV files made from
the bundled samples (data/speech.raw and data/room.raw, 16-bit at 16 kHz) with nothing but the
standard library, for the tests and checks that run the docs' recipe.

As a command: python3 mixed_rate_corpus.py DATA FOLDER LINES [RAW_LINE] writes a corpus of LINES
lines and its list FOLDER/list.tsv for the job array (.ci/checks/slurm.sh); see write_array_corpus.
"""

import sys
import wave
from pathlib import Path


def samples(path):
    data = Path(path).read_bytes()
    return [int.from_bytes(data[i:i + 2], "little", signed=True)
            for i in range(0, len(data) - 1, 2)]


def bundled(data, name):
    return samples(Path(data) / name)


def write_wav(path, rate, channels):
    """channels: lists of samples, one a channel, of one length."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    frames = bytearray()
    for frame in zip(*channels):
        for sample in frame:
            frames += int(sample).to_bytes(2, "little", signed=True)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(len(channels))
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def noise(count, seed):
    state, out = seed, []
    for _ in range(count):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        out.append((state >> 52) - 2048)
    return out


def write_recipe_corpus(folder, data):
    """The files docs/recipe.md's list names: clean speech at 16 kHz, rooms at 48 kHz (one of them
    stereo), a noise at 48 kHz and one at 16 kHz."""
    folder, speech, room = Path(folder), bundled(data, "speech.raw"), bundled(data, "room.raw")
    write_wav(folder / "clean" / "0001.wav", 16000, [speech[:24000]])
    write_wav(folder / "clean" / "0002.wav", 16000, [speech[30000:70000]])
    write_wav(folder / "rooms" / "hall.wav", 48000, [room])
    write_wav(folder / "rooms" / "office.wav", 48000, [room[:3000], room[100:3100]])
    write_wav(folder / "noises" / "cafe.wav", 48000, [noise(30000, 1)])
    write_wav(folder / "noises" / "street.wav", 16000, [noise(9000, 2)])


# The rates of the array's corpus: each line's speech, room and noise by the line's number.
SPEECH_RATES = (16000, 8000, 16000, 22050)
ROOM_RATES = (48000, 16000, 8000)
NOISE_RATES = (48000, 16000)


def write_array_corpus(data, folder, lines, raw_line=None):
    """Speech s{i}.wav, rooms room{k}.wav, noises noise{k}.wav at the rates above, and list.tsv:
    speech, room, output out/o{i}.wav, noise, an SNR on every fifth line (else the command's
    range), early target early/e{i}.wav. Line 7's speech is long enough for the block path. The
    speech of line raw_line is s{i}.raw instead, raw samples that take their room's rate."""
    folder, speech, room = Path(folder), bundled(data, "speech.raw"), bundled(data, "room.raw")
    for k, rate in enumerate(ROOM_RATES):
        write_wav(folder / f"room{k}.wav", rate, [room[:(6400, 2500, 300)[k]]])
    for k, rate in enumerate(NOISE_RATES):
        write_wav(folder / f"noise{k}.wav", rate, [noise((4000, 200000)[k], k + 1)])
    rows = ["# speech\tresponse\toutput\tnoise\tsnr\tearly"]
    for i in range(lines):
        if i == 7:
            clip = speech * 12
        else:
            start = i * 1777 % 40000
            clip = speech[start:start + 16 + i * i * 37]
        if i == raw_line:
            name = f"s{i}.raw"
            raw = b"".join(v.to_bytes(2, "little", signed=True) for v in clip)
            (folder / name).write_bytes(raw)
        else:
            name = f"s{i}.wav"
            write_wav(folder / name, SPEECH_RATES[i % len(SPEECH_RATES)], [clip])
        snr = "-3" if i % 5 == 0 else ""
        fields = [name, f"room{i % 3}.wav", f"out/o{i}.wav", f"noise{i % 2}.wav", snr,
                  f"early/e{i}.wav"]
        rows.append("\t".join(fields))
    (folder / "list.tsv").write_text("\n".join(rows) + "\n")


if __name__ == "__main__":
    write_array_corpus(sys.argv[1], sys.argv[2], int(sys.argv[3]),
                       int(sys.argv[4]) if len(sys.argv) > 4 else None)
