#!/usr/bin/python3
"""Trains resources/category_forest.json, the decision forest of the category chain.

Needs Debian's python3-sklearn (1.2) and the output of vantyr-forest-features over the fonts of
Debian fonts-* packages (see README.md beside this script):

    /usr/bin/python3 tools/forest/train_forest.py features.jsonl [resources/category_forest.json]
    /usr/bin/python3 tools/forest/train_forest.py --compare MODEL features.jsonl predictions.tsv

Labels come from the shipped catalogue where it knows a family (the "catalogCategory" of each
line) and from labels.tsv for the rest; a family in neither is left out and listed. Whole groups
of families (the first word of the name, or the group column of labels.tsv) are held out for
evaluation, so that the figures are not measured on a sibling of a training font. The model that
is written is the one trained without the held-out groups, and its confidence threshold is the
lowest one whose answers on the held-out faces are right at least 90% of the time.

The trees of scikit-learn's gradient boosting map one to one onto the file: tree i adds
learning_rate * leaf value to class i mod K, starting from the initial raw scores, and the class
probabilities are the softmax of the scores.
"""

import collections
import hashlib
import json
import math
import os
import sys

import numpy as np
from sklearn.ensemble import GradientBoostingClassifier

FEATURE_COUNT = 43
CLASSES = ["Sans Serif", "Serif", "Display", "Handwriting", "Monospace"]
# The catalogue table gives categories; the forest names classes.
FROM_CATALOGUE = {
    "Sans Serif": "Sans Serif",
    "Serif": "Serif",
    "Slab Serif": "Serif",
    "Display": "Display",
    "Script": "Handwriting",
    "Monospace": "Monospace",
}
HELD_OUT_SHARE = 0.25
MAX_FACES_PER_FAMILY = 6
PRECISION_GOAL = 0.9
PARAMETERS = dict(n_estimators=120, learning_rate=0.1, max_depth=3, subsample=0.8, random_state=7)


def read_labels(path):
    labels = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            family, label = parts[0], parts[1]
            group = parts[2] if len(parts) > 2 and parts[2] else None
            if label != "skip" and label not in CLASSES:
                sys.exit(f"labels.tsv: unknown class {label!r} for {family!r}")
            labels[family] = (label, group)
    return labels


def has_letters(x):
    # The forest is never asked about a face without "I", "o" and "a".
    return not (x[0] == -1 and x[19] == -1 and x[13] == -999)


def stable_fraction(text):
    return int(hashlib.sha256(text.encode()).hexdigest()[:8], 16) / 0xFFFFFFFF


def load_faces(features_path, labels):
    families = collections.OrderedDict()
    unlabelled = set()
    for line in open(features_path, encoding="utf-8"):
        row = json.loads(line)
        x = row["features"]
        if len(x) != FEATURE_COUNT or not has_letters(x):
            continue
        family = row["family"] or ""
        if row["catalogCategory"] is not None:
            label = FROM_CATALOGUE.get(row["catalogCategory"])
            group = None
        elif family in labels:
            label, group = labels[family]
        else:
            unlabelled.add(family)
            continue
        if label is None or label == "skip":
            continue
        group = (group or family.split(" ")[0]).lower()
        families.setdefault(family, {"label": label, "group": group, "vectors": []})
        families[family]["vectors"].append(tuple(x))
    faces = []
    seen = set()
    for family, entry in families.items():
        vectors = []
        for v in entry["vectors"]:
            # The same design installed twice (TTF and OTF, variants that differ outside Latin).
            if v not in seen:
                seen.add(v)
                vectors.append(v)
        if len(vectors) > MAX_FACES_PER_FAMILY:
            step = len(vectors) / MAX_FACES_PER_FAMILY
            vectors = [vectors[int(i * step)] for i in range(MAX_FACES_PER_FAMILY)]
        for v in vectors:
            faces.append((family, entry["group"], entry["label"], v, len(vectors)))
    return faces, sorted(unlabelled)


def split_groups(faces):
    # Each group goes with the class most of its faces have; per class, a fixed share of its
    # groups (chosen by a hash of the name, so runs agree) is held out.
    by_group = collections.defaultdict(collections.Counter)
    for _, group, label, _, _ in faces:
        by_group[group][label] += 1
    per_class = collections.defaultdict(list)
    for group, counts in by_group.items():
        per_class[counts.most_common(1)[0][0]].append(group)
    held_out = set()
    for label, groups in per_class.items():
        groups.sort(key=stable_fraction)
        take = max(1, round(len(groups) * HELD_OUT_SHARE))
        held_out.update(groups[:take])
    return held_out


def weights_for(faces):
    # Every class weighs the same, and within a class every group of families weighs the same,
    # however many families and faces it brings (one handwriting design can come as a hundred
    # families that differ only outside Latin).
    groups_per_class = collections.defaultdict(set)
    faces_per_group = collections.Counter()
    for _, group, label, _, _ in faces:
        groups_per_class[label].add(group)
        faces_per_group[(label, group)] += 1
    return np.array(
        [1.0 / (len(groups_per_class[label]) * faces_per_group[(label, group)])
         for _, group, label, _, _ in faces]
    ) * len(faces)


def double_threshold(t):
    """The largest double d with float32(d) <= t.

    scikit-learn compares features cast to float32 with its thresholds; the program compares
    doubles. With this threshold a double goes the same way as its float32 would."""
    f = np.float32(t)
    if float(f) > t:
        f = np.nextafter(f, np.float32(-np.inf))
    up = np.nextafter(f, np.float32(np.inf))
    mid = (float(f) + float(up)) / 2.0
    # A double exactly halfway rounds to the float32 with the even significand.
    f_is_even = (np.array(f, dtype=np.float32).view(np.uint32) & 1) == 0
    return mid if f_is_even else float(np.nextafter(mid, -np.inf))


def export(model, threshold):
    classes = [str(c) for c in model.classes_]
    init = model._raw_predict_init(np.zeros((1, FEATURE_COUNT), dtype=np.float32))[0]
    trees = []
    for stage in model.estimators_:
        for k in range(len(classes)):
            tree = stage[k].tree_
            leaf = tree.children_left == -1
            trees.append(
                {
                    "f": [-1 if leaf[i] else int(tree.feature[i]) for i in range(tree.node_count)],
                    "t": [0.0 if leaf[i] else double_threshold(float(tree.threshold[i]))
                          for i in range(tree.node_count)],
                    "l": [int(v) for v in tree.children_left],
                    "r": [int(v) for v in tree.children_right],
                    "v": [float(tree.value[i][0][0]) for i in range(tree.node_count)],
                }
            )
    return {
        "classes": classes,
        "lr": float(model.learning_rate),
        "init": [float(v) for v in init],
        "perClass": len(classes),
        "confThreshold": threshold,
        "trees": trees,
    }


def predict_like_the_program(document, x):
    scores = list(document["init"])
    k = document["perClass"]
    for i, tree in enumerate(document["trees"]):
        node = 0
        while tree["f"][node] >= 0:
            node = tree["l"][node] if x[tree["f"][node]] <= tree["t"][node] else tree["r"][node]
        scores[i % k] += tree["v"][node] * document["lr"]
    top = max(scores)
    e = [math.exp(s - top) for s in scores]
    best = 0
    for i in range(1, len(scores)):
        if scores[i] > scores[best]:
            best = i
    return document["classes"][best], e[best] / sum(e)


def write_model(document, path):
    head = {k: v for k, v in document.items() if k != "trees"}
    text = json.dumps(head, ensure_ascii=False)[:-1] + ', "trees": [\n'
    text += ",\n".join(json.dumps(t, separators=(",", ":")) for t in document["trees"])
    text += "\n]}\n"
    json.loads(text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# The program names the forest's "Handwriting" class by its category.
PROGRAM_NAMES = {"Sans Serif": "Sans Serif", "Serif": "Serif", "Display": "Display",
                 "Handwriting": "Script", "Monospace": "Monospace"}


def compare(model_path, features_path, predictions_path):
    """Checks the program's predictions (vantyr-forest-features --predict) line by line."""
    document = json.load(open(model_path, encoding="utf-8"))
    rows = [json.loads(line) for line in open(features_path, encoding="utf-8")]
    program = [line.rstrip("\n").split("\t") for line in open(predictions_path, encoding="utf-8")]
    if len(rows) != len(program):
        sys.exit(f"{len(rows)} faces measured but {len(program)} predictions")
    differing = 0
    for row, (_, category, p, _) in zip(rows, program):
        label, expected = predict_like_the_program(document, row["features"])
        if PROGRAM_NAMES[label] != category or abs(expected - float(p)) > 1e-12:
            differing += 1
            print(f"  {row['path']} face {row['face']}: script {label} {expected!r}, "
                  f"program {category} {p}")
    print(f"{len(rows)} faces, {differing} differ")
    sys.exit(1 if differing else 0)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--compare":
        compare(*sys.argv[2:])
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "resources", "category_forest.json")
    labels = read_labels(os.path.join(here, "labels.tsv"))
    faces, unlabelled = load_faces(sys.argv[1], labels)
    if unlabelled:
        print(f"{len(unlabelled)} families without a label were left out:", ", ".join(unlabelled))

    held_out = split_groups(faces)
    train = [f for f in faces if f[1] not in held_out]
    test = [f for f in faces if f[1] in held_out]
    X = np.array([f[3] for f in train])
    y = np.array([f[2] for f in train])
    model = GradientBoostingClassifier(**PARAMETERS)
    model.fit(X, y, sample_weight=weights_for(train))

    document = export(model, 1.0)
    every = train + test
    proba = model.predict_proba(np.array([f[3] for f in every]))
    answers = []
    for i, face in enumerate(every):
        label, p = predict_like_the_program(document, face[3])
        expected = model.classes_[int(np.argmax(proba[i]))]
        if label != expected or abs(p - proba[i].max()) > 1e-9:
            sys.exit(f"the exported trees disagree with scikit-learn on {face[0]}")
        if i >= len(train):
            answers.append((face[2], label, p))
            if "-v" in sys.argv and label != face[2]:
                print(f"  held out {face[0]!r} ({face[2]}) taken for {label} at {p:.3f}")

    # The lowest threshold whose answers are right often enough answers the most faces.
    threshold = 1.0
    for candidate in sorted({round(p, 4) for _, _, p in answers}):
        answered = [(t, l) for t, l, p in answers if p >= candidate]
        if answered and sum(t == l for t, l in answered) / len(answered) >= PRECISION_GOAL:
            threshold = candidate
            break
    document["confThreshold"] = threshold
    write_model(document, out)

    def report(title, rows):
        total = len(rows)
        right = sum(t == l for t, l, _ in rows)
        answered = [(t, l) for t, l, p in rows if p >= threshold]
        good = sum(t == l for t, l in answered)
        print(f"{title}: {total} faces, accuracy {right / total:.3f}, answered {len(answered)} "
              f"({len(answered) / total:.3f}), precision of answers "
              f"{(good / len(answered)) if answered else float('nan'):.3f}")

    print(f"training: {len(train)} faces of {len({f[0] for f in train})} families; "
          f"held out: {len(test)} faces of {len({f[0] for f in test})} families "
          f"in {len(held_out)} groups")
    print(f"confThreshold {threshold}")
    report("held out, all classes", answers)
    for label in CLASSES:
        rows = [a for a in answers if a[0] == label]
        if rows:
            right_answers = sum(1 for t, l, p in rows if p >= threshold and l == t)
            print(f"  {label}: {len(rows)} faces, accuracy {sum(t == l for t, l, _ in rows) / len(rows):.3f}, "
                  f"coverage {sum(p >= threshold for _, _, p in rows) / len(rows):.3f}, "
                  f"answered right {right_answers / len(rows):.3f}")
    print(f"written {out}: {len(document['trees'])} trees")


if __name__ == "__main__":
    main()
