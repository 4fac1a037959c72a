/* Prints the sizes of the public records and the offsets of their fields as
 * JSON, with the scene-label table, straight from include/kyvora/kyvora.h. The Python package compares
 * its ctypes records against this table at import, so the two cannot drift.
 *
 *   kyvora_layout OUT.json      (the build writes build/lib/kyvora_layout.json)
 */
#include <kyvora/kyvora.h>

#include <stdio.h>
#include <string.h>

/* Needs `out` and `first` in the calling function. `first++` yields 0 for the first entry and
   nonzero after that, so the comma goes before each later entry and none trails the last, which
   JSON would reject. SIZE(KyBox) as the first call prints the key "KyBox" with no comma;
   SIZE(KyKeyPoint) after it prints the comma first. */
#define SIZE(T) fprintf(out, "%s\n    \"%s\": %zu", first++ ? "," : "", #T, sizeof(T))
/* Same comma scheme as SIZE. The key joins record and field as written in the source, so AT(KyBox,
   x1) gives "KyBox.x1", and renaming a field in the header breaks the build here rather than
   leaving a stale key. */
#define AT(T, f) fprintf(out, "%s\n    \"%s.%s\": %zu", first++ ? "," : "", #T, #f, offsetof(T, f))

/* C cannot enumerate types, so a record appears in the output just when it is listed here. A new
   public record needs a SIZE entry here and its AT entries in Offsets. */
static void Sizes(FILE *out) {
    int first = 0;
    SIZE(KyBox); SIZE(KyKeyPoint); SIZE(KyPerson); SIZE(KyAnimal); SIZE(KyOtherObject);
    SIZE(KyObjectGroup); SIZE(KyPersonAction); SIZE(KyActionGroup); SIZE(KyAnimalAction);
    SIZE(KyAnimalActionGroup); SIZE(KySceneEntry); SIZE(KySceneGroup); SIZE(AlgoInput);
    SIZE(IntegrateInfo); SIZE(ChooseResult);
}

/* Each offset counts from the start of the record named in the key, not from an enclosing record;
   a reader adds offsets to reach a nested field. */
static void Offsets(FILE *out) {
    /* A counter of its own, because main opens a new JSON object for the offsets and its first
       entry must again come without a comma. */
    int first = 0;
    AT(KyBox, x1); AT(KyBox, y1); AT(KyBox, x2); AT(KyBox, y2); AT(KyBox, extra);
    AT(KyKeyPoint, x); AT(KyKeyPoint, y); AT(KyKeyPoint, conf);

    AT(KyPerson, personID); AT(KyPerson, hasBody); AT(KyPerson, hasFace); AT(KyPerson, isSmile);
    AT(KyPerson, isChild); AT(KyPerson, isOpenEye); AT(KyPerson, isDecorous);
    AT(KyPerson, faceClarity); AT(KyPerson, smileScore); AT(KyPerson, openEyeScore);
    AT(KyPerson, decorousScore); AT(KyPerson, faceArea); AT(KyPerson, bodyArea);
    AT(KyPerson, pitch); AT(KyPerson, yaw); AT(KyPerson, roll); AT(KyPerson, faceBox);
    AT(KyPerson, bodyBox); AT(KyPerson, bodyKPoints); AT(KyPerson, reserved1);

    AT(KyAnimal, objectID); AT(KyAnimal, objectCls); AT(KyAnimal, hasBody); AT(KyAnimal, hasFace);
    AT(KyAnimal, faceBox); AT(KyAnimal, bodyBox); AT(KyAnimal, keyPoints); AT(KyAnimal, reserved2);

    AT(KyOtherObject, objectID); AT(KyOtherObject, objectCls); AT(KyOtherObject, box);

    AT(KyObjectGroup, personCnt); AT(KyObjectGroup, animalCnt); AT(KyObjectGroup, otherCnt);
    AT(KyObjectGroup, person); AT(KyObjectGroup, animal); AT(KyObjectGroup, other);
    AT(KyObjectGroup, reserved2);

    /* confList is a pointer, so the offsets of fields after it and the record's size depend on the
       pointer width of the build. */
    AT(KyPersonAction, person); AT(KyPersonAction, clsNum); AT(KyPersonAction, confList);
    AT(KyPersonAction, hasActionFace);
    /* entry is an array: the offset is that of element 0, and element i lies i times the size of
       its type further on. */
    AT(KyActionGroup, isSport); AT(KyActionGroup, count); AT(KyActionGroup, entry);
    AT(KyActionGroup, reserved1);
    AT(KyAnimalAction, animal); AT(KyAnimalAction, clsNum); AT(KyAnimalAction, confList);
    AT(KyAnimalActionGroup, isAnimalSport); AT(KyAnimalActionGroup, count);
    AT(KyAnimalActionGroup, entry); AT(KyAnimalActionGroup, reserved1);
    AT(KySceneEntry, label);
    AT(KySceneGroup, cnt); AT(KySceneGroup, entry); AT(KySceneGroup, reserved0);

    AT(AlgoInput, isFrontCamera); AT(AlgoInput, angle); AT(AlgoInput, exposureTime);
    AT(AlgoInput, luxIndex); AT(AlgoInput, hostValue64); AT(AlgoInput, currentFrameTime);
    AT(AlgoInput, frameTimeMs); AT(AlgoInput, hostValue32); AT(AlgoInput, hostWord);
    AT(AlgoInput, thumbnail); AT(AlgoInput, width); AT(AlgoInput, height); AT(AlgoInput, object);
    AT(AlgoInput, isGyroMove); AT(AlgoInput, clarity); AT(AlgoInput, symmetryScore);
    AT(AlgoInput, action); AT(AlgoInput, animalAction); AT(AlgoInput, scene);

    AT(IntegrateInfo, isShutterLagFrame); AT(IntegrateInfo, keepShutterLagRef);
    AT(IntegrateInfo, isFrontCamera); AT(IntegrateInfo, hostValue32); AT(IntegrateInfo, hostWord);
    AT(IntegrateInfo, width); AT(IntegrateInfo, height); AT(IntegrateInfo, exposureTime);
    AT(IntegrateInfo, luxIndex); AT(IntegrateInfo, cleared); AT(IntegrateInfo, dumpImage);
    AT(IntegrateInfo, hostValue64); AT(IntegrateInfo, currentFrameTime);
    AT(IntegrateInfo, frameTimeMs); AT(IntegrateInfo, aHash); AT(IntegrateInfo, haveMainPeople);
    AT(IntegrateInfo, isSymmetric); AT(IntegrateInfo, isGyroMove); AT(IntegrateInfo, isSport);
    AT(IntegrateInfo, isAnimalSport); AT(IntegrateInfo, isActionPersonLegal);
    AT(IntegrateInfo, isStaticPersonLegal); AT(IntegrateInfo, isGPForParentChildLegal);
    AT(IntegrateInfo, isGPForAnimalLegal); AT(IntegrateInfo, isActionAnimalLegal);
    AT(IntegrateInfo, isStaticAnimalLegal); AT(IntegrateInfo, sceneCls); AT(IntegrateInfo, autoCls);
    AT(IntegrateInfo, assistCls); AT(IntegrateInfo, isTypicalScene);
    AT(IntegrateInfo, symmetryScore); AT(IntegrateInfo, clarity); AT(IntegrateInfo, personCnt);
    AT(IntegrateInfo, mainPersonCnt); AT(IntegrateInfo, validPersonCnt);
    AT(IntegrateInfo, validNoMainCnt); AT(IntegrateInfo, noValidNoMainCnt);
    AT(IntegrateInfo, mainPersonID); AT(IntegrateInfo, faceNum); AT(IntegrateInfo, mainFaceID);
    AT(IntegrateInfo, animalCnt); AT(IntegrateInfo, mainObjectCnt); AT(IntegrateInfo, validObjectCnt);
    AT(IntegrateInfo, validNoMainObjectCnt); AT(IntegrateInfo, noValidNoMainObjectCnt);
    AT(IntegrateInfo, otherObjectCnt); AT(IntegrateInfo, validOtherObjectCnt);
    AT(IntegrateInfo, maxObjectCls); AT(IntegrateInfo, faceScore); AT(IntegrateInfo, faceClarity);
    AT(IntegrateInfo, faceIntimacy); AT(IntegrateInfo, faceCloseness);
    AT(IntegrateInfo, interestPointsDis); AT(IntegrateInfo, centerDis);
    AT(IntegrateInfo, thirdLinesDis); AT(IntegrateInfo, diagonalLinesDis);
    AT(IntegrateInfo, objectPosCloseness); AT(IntegrateInfo, stdMultiPersonMass);
    AT(IntegrateInfo, peopleSpread); AT(IntegrateInfo, actionPersonCnt);
    AT(IntegrateInfo, actionCls); AT(IntegrateInfo, actionScore); AT(IntegrateInfo, actionFaceScore);
    AT(IntegrateInfo, actionClsNum); AT(IntegrateInfo, confList); AT(IntegrateInfo, actionEntry);
    AT(IntegrateInfo, actionAnimalCnt); AT(IntegrateInfo, actionAnimalScore);
    AT(IntegrateInfo, actionAnimalClsNum); AT(IntegrateInfo, animalConfList);

    AT(ChooseResult, score); AT(ChooseResult, chooseCls);
}

/* Starts at 1, the opposite sense of `first` above, and is never set back, so SceneLabels can
   produce a well-formed object only once per run. */
static int gFirstLabel = 1;
/* Expands to two full statements with their own semicolons, so it must not stand under an unbraced
   `if`. The id is quoted because JSON keys are strings, and the text goes in unescaped, so a label
   must hold no double quote or backslash. */
#define LABEL(id, text)                                                     \
    fprintf(out, "%s\n    \"%d\": \"%s\"", gFirstLabel ? "" : ",", id, text); \
    gFirstLabel = 0;

/* The header's list macro applies LABEL to its id and text pairs; `out` inside LABEL binds to this
   parameter. */
static void SceneLabels(FILE *out) { KY_SCENE_LABELS(LABEL) }

/* Returns 0 on success, 1 when the output file cannot be opened or closed, and 2 for wrong usage
   or a help request. */
int main(int argc, char **argv) {
    FILE *out = stdout;
    if (argc > 2 || (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))) {
        fprintf(stderr, "usage: kyvora_layout [OUT.json]\n");
        return 2;
    }
    /* Without an argument the fopen is skipped and `out` stays stdout. Mode "w" empties an
       existing file at once. */
    if (argc == 2 && (out = fopen(argv[1], "w")) == NULL) {
        perror(argv[1]);
        return 1;
    }
    /* main prints the braces and section names while the helpers print bare entries, so the calls
       must stay between their matching literals. */
    fprintf(out, "{\n  \"version\": \"%s\",\n  \"pointerSize\": %zu,\n  \"sizes\": {", KYVORA_VERSION_STRING,
            sizeof(void *));
    Sizes(out);
    fprintf(out, "\n  },\n  \"offsets\": {");
    Offsets(out);
    fprintf(out, "\n  },\n  \"sceneLabels\": {");
    SceneLabels(out);
    fprintf(out, "\n  }\n}\n");
    /* Buffered output may reach the file only at fclose, so a full disk can first show up here.
       stdout is not closed, and argv[1] exists whenever `out` is something else. */
    if (out != stdout && fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
