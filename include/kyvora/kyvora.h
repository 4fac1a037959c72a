/*
 * kyvora.h - public interface of libostrel_kyvora.so
 *
 * The camera host hands the library one packed AlgoInput record per frame
 * (what its perception stages found) and gets back one packed IntegrateInfo
 * record. On kept IntegrateInfo records the library answers three questions:
 * is this frame a keeper (KyAlgoChoose), which of two is better
 * (KyAlgoCompare), are two near-duplicates (KyAlgoSimilar).
 *
 * Both records are byte-packed, little-endian, with fixed offsets; the
 * static assertions at the end of this header pin every field the library
 * reads or writes. Usable from C99 and C++. Requires a 64-bit target.
 *
 * Calling order: KyAlgoInit once; per frame KyAlgoIntegrateInfo into a record
 * the host keeps; then any number of choose/compare/similar calls on kept
 * records; finally KyAlgoDeInit. Calls on one handle must not overlap; calls
 * on different handles may run on different threads.
 *
 * Ownership: the host owns every record and the heap buffers the library
 * stores into IntegrateInfo (confList, animalConfList, dumpImage); it frees
 * them with free(). Clear a record to zero before its first integration.
 *
 * Return codes: 1 success (also every bypass answer); 0 missing handle or a
 * failed start; -3 missing pointer, input out of range or failed operation.
 */
#ifndef KYVORA_KYVORA_H
#define KYVORA_KYVORA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KYVORA_API __attribute__((visibility("default")))
#else
#define KYVORA_API
#endif

#pragma pack(push, 1)

/* A box in pixels of the analysis image; (x1, y1) is the top-left corner.
 * `extra` travels with the box whenever it is copied; no rule reads it. */
typedef struct KyBox {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int32_t extra;
} KyBox;

/* A key point: position in pixels and confidence 0..1. */
typedef struct KyKeyPoint {
    float x;
    float y;
    float conf;
} KyKeyPoint;

/* Body key point indices of KyPerson.bodyKPoints. */
enum {
    KY_HEAD_POINT = 0,
    KY_NECK_POINT = 1,
    KY_SHOULDER_POINT_L = 2,
    KY_SHOULDER_POINT_R = 3,
    KY_ELBOW_POINT_L = 4,
    KY_ELBOW_POINT_R = 5,
    KY_WRIST_POINT_L = 6,
    KY_WRIST_POINT_R = 7,
    KY_HIP_POINT_L = 8,
    KY_HIP_POINT_R = 9,
    KY_KNEE_POINT_L = 10,
    KY_KNEE_POINT_R = 11,
    KY_ANKLE_POINT_L = 12,
    KY_ANKLE_POINT_R = 13,
    KY_BODY_KPOINT_NUM = 14
};

/* ---- version ----------------------------------------------------------
 * The one definition of the library version. The build reads these three
 * numbers for the CMake package, pkg-config file and SONAME; the library logs
 * KYVORA_VERSION_TEXT at start-up. */
#define KYVORA_VERSION_MAJOR 3
#define KYVORA_VERSION_MINOR 0
#define KYVORA_VERSION_PATCH 5
#define KYVORA_VERSION_NUMBER \
    (KYVORA_VERSION_MAJOR * 10000 + KYVORA_VERSION_MINOR * 100 + KYVORA_VERSION_PATCH)
#define KYVORA_STR2_(x) #x
#define KYVORA_STR_(x) KYVORA_STR2_(x)
/* "3.0.5" */
#define KYVORA_VERSION_STRING                                                   \
    KYVORA_STR_(KYVORA_VERSION_MAJOR) "." KYVORA_STR_(KYVORA_VERSION_MINOR) "." \
    KYVORA_STR_(KYVORA_VERSION_PATCH)
/* The version line's text as the library logs it: "VERSION v3.0.5". */
#define KYVORA_VERSION_TEXT "VERSION v" KYVORA_VERSION_STRING

/* ---- return codes of the six functions --------------------------------- */
enum {
    KY_OK = 1,            /* success, also every bypass answer */
    KY_ERR_HANDLE = 0,    /* missing handle, a failed start, a rejected action list */
    KY_ERR_INPUT = -3     /* missing pointer, input out of range, failed operation */
};

/* ---- camera scene modes (KyAlgoInit) ----------------------------------
 * The scene mode is fixed per handle. It selects the rules of the frame
 * integration, of KyAlgoSimilar and the configuration file:
 * - KY_SCENE_MODE_DEFAULT (72), the default capture mode: the library judges
 *   every face pose itself from pitch, yaw and roll, scores faces with the
 *   default face score, measures persons and animals from their boxes,
 *   counts every other object, judges near-duplicates by sport, main subject
 *   and hash distance, and reads KYConfig_AC.xml.
 * - Every other value is one of the "For99" modes, the shot and video
 *   capture modes: the host's isDecorous and decorousScore stand for the face
 *   pose, faces get the For99 face score (the personTopK largest faces),
 *   persons are taken by the host's areas, other objects count only when
 *   centred, near-duplicates are judged by frame time, sport, scene class and
 *   hash distance, and the file read is KYConfig_NN.xml.
 * The choose type and the compare mode are chosen per call; the For99 ones
 * (KY_CHOOSE_FOR99_SHOT, KY_CHOOSE_FOR99_VIDEO, KY_COMPARE_FOR99) are the
 * rules meant for records of the For99 modes. */
#define KY_SCENE_MODE_DEFAULT 72

/* ---- choose types (KyAlgoChoose) ---------------------------------------
 * 0 to 3: default capture mode; 4: For99 shot; 5: For99 video; any other
 * value: For99 shot. */
enum {
    KY_CHOOSE_DEFAULT = 0,
    KY_CHOOSE_DEFAULT_MAX = 3,
    KY_CHOOSE_FOR99_SHOT = 4,
    KY_CHOOSE_FOR99_VIDEO = 5
};

/* ---- compare modes (KyAlgoCompare) -------------------------------------
 * 0 and 2: automatic; 1: shutter-assisted by capture class; 3:
 * shutter-assisted by frame time; any other value: For99 comparison. */
enum {
    KY_COMPARE_AUTO = 0,
    KY_COMPARE_ASSIST_V1 = 1,
    KY_COMPARE_AUTO_ALT = 2,
    KY_COMPARE_ASSIST_V2 = 3,
    KY_COMPARE_FOR99 = 4,
    KY_COMPARE_FOR99_ALT = 5
};

/* Compare answers (*result of KyAlgoCompare). */
enum { KY_COMPARE_A_BETTER = -1, KY_COMPARE_B_BETTER = 1 };

/* ---- person action types (IntegrateInfo.actionCls) -------------------- */
enum {
    KY_ACTION_NONE = 0,
    KY_ACTION_JUMP = 1,
    KY_ACTION_SPLASH = 2,
    KY_ACTION_THROW = 3,
    KY_ACTION_RUN = 4,
    KY_ACTION_TABLETENNIS = 5,
    KY_ACTION_BADMINTON = 6,
    KY_ACTION_TURNAROUND = 7,
    KY_ACTION_STRETCH = 8
};

/* ---- ChooseResult.chooseCls -------------------------------------------- */
enum {
    KY_CHOOSE_CLS_NONE = 0,         /* not chosen (score -1.0) */
    KY_CHOOSE_CLS_PERSON = 1,       /* one main person, static */
    KY_CHOOSE_CLS_PERSONS = 2,      /* two or more main persons, static */
    KY_CHOOSE_CLS_ANIMAL = 3,       /* main animal without persons, static */
    KY_CHOOSE_CLS_OBJECTS = 4,      /* centred general objects (For99 shot) */
    KY_CHOOSE_CLS_SCENE = 5,        /* scene class worth capturing (For99) */
    KY_CHOOSE_CLS_ACTION = 6,       /* unlisted action class, or animal action */
    KY_CHOOSE_CLS_PARENT_CHILD = 7, /* group photo of parent and child */
    KY_CHOOSE_CLS_HUMAN_ANIMAL = 8, /* group photo of human and animal */
    KY_CHOOSE_CLS_ACTION_BASE = 8   /* 9..16: person action, actionCls + 8 */
};

/* ---- IntegrateInfo.autoCls (automatic capture class) ------------------- */
enum {
    KY_AUTO_CLS_ONE_PERSON = 0,     /* exactly one main person */
    KY_AUTO_CLS_MULTI_PERSON = 1,   /* two or more main persons */
    KY_AUTO_CLS_ANIMAL = 2,         /* a main animal, maxObjectCls 0 */
    KY_AUTO_CLS_ANIMAL_CLS1 = 3,    /* a main animal, maxObjectCls 1 */
    KY_AUTO_CLS_ACTION_BASE = 3,    /* 4..11: legal person action, actionCls + 3 */
    KY_AUTO_CLS_OTHER_ACTION = 12,  /* legal person action of another class */
    KY_AUTO_CLS_ANIMAL_ACTION = 15, /* legal animal action */
    KY_AUTO_CLS_GP_CHILD_ADULT = 16,   /* parent-and-child group photo */
    KY_AUTO_CLS_GP_ANIMAL_PERSON = 17  /* person-and-animal group photo */
};

/* ---- IntegrateInfo.assistCls (assist capture class) -------------------- */
enum {
    KY_ASSIST_CLS_PERSONS = 0,        /* persons present, no action */
    KY_ASSIST_CLS_PERSONS_ACTION = 1, /* persons present, action */
    KY_ASSIST_CLS_ANIMAL = 2,         /* no person, a main animal */
    KY_ASSIST_CLS_NONE = 3            /* neither */
};

/* ---- scene classes (AlgoInput.scene, IntegrateInfo.sceneCls) -----------
 * KY_SCENE_LABELS(X) expands X(id, "label") for every scene class the
 * library knows, in id order; the labels are the configuration file's. */
#define KY_SCENE_LABELS(X)                                                     \
    X(2, "blueSky") X(3, "sunset") X(4, "food") X(5, "flower")                 \
    X(6, "greenPlant") X(7, "snow") X(8, "night") X(11, "cat") X(12, "dog")    \
    X(13, "fireworks") X(15, "fallen") X(16, "Panda") X(18, "oldBuildings")    \
    X(19, "Bicycle") X(38, "EuropeanBuilding") X(107, "child")                 \
    X(108, "people") X(111, "birthday") X(112, "wedding") X(113, "graduation") \
    X(116, "sport") X(118, "casual") X(119, "dynamicRhythm")                   \
    X(120, "relaxedCheerful") X(121, "littleSad") X(128, "cheer")              \
    X(129, "running") X(130, "playBadminton") X(131, "playTableTennis")        \
    X(132, "throwFrisbee") X(133, "lookBack") X(134, "cookCloseup")            \
    X(136, "camping")

#define KY_MAX_PERSON 10
#define KY_MAX_ANIMAL 10
#define KY_MAX_OTHER 11
#define KY_MAX_ACTION 10
#define KY_MAX_ANIMAL_ACTION 10
#define KY_MAX_SCENE 5
#define KY_AHASH_SIZE 144

/* One detected person (345 bytes). */
typedef struct KyPerson {
    int32_t personID;
    uint8_t hasBody;
    uint8_t hasFace;
    uint8_t isSmile;
    uint8_t isChild;
    uint8_t isOpenEye;
    uint8_t isDecorous;
    uint8_t reserved0[3];
    float faceClarity;
    float smileScore;
    float openEyeScore;
    float decorousScore;
    float faceArea;
    float bodyArea;
    int32_t pitch;
    int32_t yaw;
    int32_t roll;
    KyBox faceBox;
    KyBox bodyBox;
    KyKeyPoint bodyKPoints[KY_BODY_KPOINT_NUM];
    uint8_t reserved1[88];
} KyPerson;

/* One detected animal (393 bytes). keyPoints[0..4] are the face key points. */
typedef struct KyAnimal {
    int32_t objectID;
    int32_t objectCls;
    uint8_t hasBody;
    uint8_t hasFace;
    uint8_t reserved0[7];
    KyBox faceBox;
    KyBox bodyBox;
    uint8_t reserved1[8];
    KyKeyPoint keyPoints[19];
    uint8_t reserved2[100];
} KyAnimal;

/* One other object (148 bytes). */
typedef struct KyOtherObject {
    int32_t objectID;
    int32_t objectCls;
    KyBox box;
    uint8_t reserved0[120];
} KyOtherObject;

/* The detected objects of a frame (offsets 193..10924 of AlgoInput). */
typedef struct KyObjectGroup {
    int32_t personCnt;
    uint8_t reserved0[4];
    int32_t animalCnt;
    int32_t otherCnt;
    KyPerson person[KY_MAX_PERSON];
    uint8_t reserved1[1600];
    KyAnimal animal[KY_MAX_ANIMAL];
    KyOtherObject other[KY_MAX_OTHER];
    uint8_t reserved2[108];
} KyObjectGroup;

/* One person action entry (462 bytes): a person element, then its action
 * confidences. confList points to clsNum floats in host memory. */
typedef struct KyPersonAction {
    KyPerson person;
    int32_t clsNum;
    float *confList;
    uint8_t hasActionFace;
    uint8_t reserved0[104];
} KyPersonAction;

typedef struct KyActionGroup {
    uint8_t isSport;
    uint8_t reserved0[8];
    int32_t count;
    KyPersonAction entry[KY_MAX_ACTION];
    uint8_t reserved1[120];
} KyActionGroup;

/* One animal action entry (517 bytes). */
typedef struct KyAnimalAction {
    KyAnimal animal;
    int32_t clsNum;
    float *confList;
    uint8_t reserved0[112];
} KyAnimalAction;

typedef struct KyAnimalActionGroup {
    uint8_t isAnimalSport;
    uint8_t reserved0[8];
    int32_t count;
    KyAnimalAction entry[KY_MAX_ANIMAL_ACTION];
    uint8_t reserved1[485];
} KyAnimalActionGroup;

/* One scene label (136 bytes): a scene class id. */
typedef struct KySceneEntry {
    int32_t label;
    uint8_t reserved0[132];
} KySceneEntry;

typedef struct KySceneGroup {
    uint32_t cnt;
    KySceneEntry entry[KY_MAX_SCENE];
    uint8_t reserved0[292];
} KySceneGroup;

/* Per-frame input (22447 bytes). Read only. Each frame the library first
 * copies what it reads into a private copy and then reads only that copy:
 * the frame facts, flags and counts, and the entries under each count (with
 * isSport set, all ten action entries, which IntegrateInfo.actionEntry
 * carries); a record mostly in use is copied whole. Reserved ranges and
 * entries past a count change no result. */
typedef struct AlgoInput {
    uint8_t reserved0[4];
    uint8_t isFrontCamera;
    int32_t angle;            /* 0, 90, 180 or 270 degrees */
    int32_t exposureTime;     /* microseconds */
    float luxIndex;
    int64_t hostValue64;
    int64_t currentFrameTime; /* nanoseconds */
    int64_t frameTimeMs;      /* milliseconds */
    int64_t hostValue32;      /* low 32 bits pass to IntegrateInfo */
    uint8_t hostWord[4];
    uint8_t reserved1[12];
    uint8_t *thumbnail;       /* width x height 8-bit luma, row length = width */
    uint8_t reserved2[8];
    int32_t width;
    int32_t height;
    uint8_t reserved3[104];
    KyObjectGroup object;
    uint8_t isGyroMove;
    float clarity;
    float symmetryScore;
    uint8_t reserved4[116];
    KyActionGroup action;
    KyAnimalActionGroup animalAction;
    KySceneGroup scene;
} AlgoInput;

/* Per-frame result (6075 bytes). The library never reads or writes at or
 * beyond offset 6075. Host fields: isShutterLagFrame, keepShutterLagRef,
 * validObjectCnt, validNoMainObjectCnt, noValidNoMainObjectCnt, peopleSpread. */
typedef struct IntegrateInfo {
    uint8_t isShutterLagFrame;
    uint8_t keepShutterLagRef;
    uint8_t isFrontCamera;
    int32_t hostValue32;
    uint8_t hostWord[4];
    uint8_t reserved0[4];
    int32_t width;
    int32_t height;
    int32_t exposureTime;
    int32_t luxIndex;
    int32_t cleared;
    uint8_t *dumpImage;       /* filled only while null; host frees */
    int64_t hostValue64;
    int64_t currentFrameTime;
    int64_t frameTimeMs;
    int32_t aHash[KY_AHASH_SIZE];
    uint8_t reserved1[128];

    uint8_t haveMainPeople;
    uint8_t isSymmetric;
    uint8_t isGyroMove;
    uint8_t isSport;
    uint8_t isAnimalSport;
    uint8_t isActionPersonLegal;
    uint8_t isStaticPersonLegal;
    uint8_t isGPForParentChildLegal;
    uint8_t isGPForAnimalLegal;
    uint8_t isActionAnimalLegal;
    uint8_t isStaticAnimalLegal;
    int32_t sceneCls;
    int32_t autoCls;
    int32_t assistCls;
    uint8_t isTypicalScene;
    uint8_t reserved2[100];

    float symmetryScore;
    float clarity;
    int32_t personCnt;
    int32_t mainPersonCnt;
    int32_t validPersonCnt;
    int32_t validNoMainCnt;
    int32_t noValidNoMainCnt;
    int32_t mainPersonID;
    uint8_t reserved3[4];
    int32_t faceNum;
    int32_t mainFaceID;
    uint8_t reserved4[92];
    int32_t animalCnt;
    int32_t mainObjectCnt;
    int32_t validObjectCnt;
    int32_t validNoMainObjectCnt;
    int32_t noValidNoMainObjectCnt;
    uint8_t reserved5[108];
    int32_t otherObjectCnt;
    int32_t validOtherObjectCnt;
    uint8_t reserved6[120];
    int32_t maxObjectCls;
    float faceScore;
    float faceClarity;
    float faceIntimacy;
    float faceCloseness;
    float interestPointsDis;
    float centerDis;
    float thirdLinesDis;
    float diagonalLinesDis;
    float objectPosCloseness;
    float stdMultiPersonMass[2];
    float peopleSpread;
    uint8_t reserved7[68];

    int32_t actionPersonCnt;
    int32_t actionCls;
    float actionScore;
    float actionFaceScore;
    int32_t actionClsNum;
    float *confList;          /* actionClsNum floats; host frees */
    KyPersonAction actionEntry[KY_MAX_ACTION];
    int32_t actionAnimalCnt;
    float actionAnimalScore;
    int32_t actionAnimalClsNum;
    float *animalConfList;    /* actionAnimalClsNum floats; host frees */
} IntegrateInfo;

#pragma pack(pop)

/* Answer of KyAlgoChoose: score > 0 when chosen, -1.0 when not; chooseCls
 * is the category (0 when not chosen). */
typedef struct ChooseResult {
    float score;
    int32_t chooseCls;
} ChooseResult;

/* Creates an engine for cameraSceneMode (KY_SCENE_MODE_DEFAULT, or a For99
 * mode) and stores it into *handle. Refreshes the process-wide switches from
 * the system properties first. Returns KY_OK; KY_ERR_HANDLE when handle is
 * null or the engine fails to start (*handle is then null). With bypass on
 * returns KY_OK and leaves *handle untouched. */
KYVORA_API int32_t KyAlgoInit(void **handle, int32_t cameraSceneMode);

/* Tears down and frees the engine. Returns KY_OK, also when a sub-step
 * failed (after an error line); KY_ERR_HANDLE for a null handle. With bypass
 * on nothing is destroyed. */
KYVORA_API int32_t KyAlgoDeInit(void *handle);

/* Integrates one frame into *integrateInfo. input is read only. Returns KY_OK;
 * KY_ERR_HANDLE for a null handle or a rejected action list; KY_ERR_INPUT for
 * a null pointer, a count or angle out of range, or a failed integration (the
 * record may then be partly written). Stores new confList and animalConfList buffers
 * that the host frees; with isDump on also dumpImage, when it was null. */
KYVORA_API int32_t KyAlgoIntegrateInfo(void *handle, const AlgoInput *input,
                                       IntegrateInfo *integrateInfo);

/* Decides whether a frame is a keeper. type: one of the choose types above.
 * Returns KY_OK (some paths leave *result as the host set it), KY_ERR_HANDLE
 * for a null handle, KY_ERR_INPUT for a null pointer or a failed rule. */
KYVORA_API int32_t KyAlgoChoose(void *handle, const IntegrateInfo *integrateInfo,
                                ChooseResult *result, int32_t type);

/* Ranks two frames: *result KY_COMPARE_A_BETTER (-1) or KY_COMPARE_B_BETTER
 * (1). mode: one of the compare modes above. Returns KY_OK, KY_ERR_HANDLE for
 * a null handle, KY_ERR_INPUT for a null pointer or a failed comparison. */
KYVORA_API int32_t KyAlgoCompare(void *handle, const IntegrateInfo *integrateInfoA,
                                 const IntegrateInfo *integrateInfoB, int32_t *result,
                                 int32_t mode);

/* Tells whether two frames are near-duplicates: *isSimilar 1 or 0;
 * *distance (0..144) is written only when the hashes are compared. Only the
 * lowest bit of each flag counts. Returns KY_OK, KY_ERR_HANDLE for a null
 * handle, KY_ERR_INPUT for a null pointer or a failed judgement. */
KYVORA_API int32_t KyAlgoSimilar(void *handle, const IntegrateInfo *integrateInfoA,
                                 const IntegrateInfo *integrateInfoB, uint8_t *isSimilar,
                                 int32_t *distance, uint8_t useTimeInterval,
                                 uint8_t relaxThreshold);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- layout checks ---------------------------------------------------- */
#if defined(__cplusplus)
#define KY_LAYOUT_CHECK(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KY_LAYOUT_CHECK(cond, msg) _Static_assert(cond, msg)
#else
#define KY_LAYOUT_CHECK_CAT2(a, b) a##b
#define KY_LAYOUT_CHECK_CAT(a, b) KY_LAYOUT_CHECK_CAT2(a, b)
#define KY_LAYOUT_CHECK(cond, msg) \
    typedef char KY_LAYOUT_CHECK_CAT(ky_layout_check_, __COUNTER__)[(cond) ? 1 : -1]
#endif
#define KY_AT(type, field, off) KY_LAYOUT_CHECK(offsetof(type, field) == (off), #type "." #field)

KY_LAYOUT_CHECK(sizeof(void *) == 8, "records carry 64-bit pointers");
KY_LAYOUT_CHECK(sizeof(KyBox) == 20, "KyBox");
KY_LAYOUT_CHECK(sizeof(KyKeyPoint) == 12, "KyKeyPoint");
KY_LAYOUT_CHECK(sizeof(KyPerson) == 345, "KyPerson");
KY_LAYOUT_CHECK(sizeof(KyAnimal) == 393, "KyAnimal");
KY_LAYOUT_CHECK(sizeof(KyOtherObject) == 148, "KyOtherObject");
KY_LAYOUT_CHECK(sizeof(KyPersonAction) == 462, "KyPersonAction");
KY_LAYOUT_CHECK(sizeof(KyAnimalAction) == 517, "KyAnimalAction");
KY_LAYOUT_CHECK(sizeof(KySceneEntry) == 136, "KySceneEntry");
KY_LAYOUT_CHECK(sizeof(AlgoInput) == 22447, "AlgoInput");
KY_LAYOUT_CHECK(sizeof(IntegrateInfo) == 6075, "IntegrateInfo");
KY_LAYOUT_CHECK(sizeof(ChooseResult) == 8, "ChooseResult");

KY_AT(KyBox, x1, 0); KY_AT(KyBox, y1, 4); KY_AT(KyBox, x2, 8); KY_AT(KyBox, y2, 12);
KY_AT(KyBox, extra, 16);
KY_AT(KyKeyPoint, x, 0); KY_AT(KyKeyPoint, y, 4); KY_AT(KyKeyPoint, conf, 8);

KY_AT(KyPerson, personID, 0); KY_AT(KyPerson, hasBody, 4); KY_AT(KyPerson, hasFace, 5);
KY_AT(KyPerson, isSmile, 6); KY_AT(KyPerson, isChild, 7); KY_AT(KyPerson, isOpenEye, 8);
KY_AT(KyPerson, isDecorous, 9); KY_AT(KyPerson, faceClarity, 13);
KY_AT(KyPerson, smileScore, 17); KY_AT(KyPerson, openEyeScore, 21);
KY_AT(KyPerson, decorousScore, 25); KY_AT(KyPerson, faceArea, 29);
KY_AT(KyPerson, bodyArea, 33); KY_AT(KyPerson, pitch, 37); KY_AT(KyPerson, yaw, 41);
KY_AT(KyPerson, roll, 45); KY_AT(KyPerson, faceBox, 49); KY_AT(KyPerson, bodyBox, 69);
KY_AT(KyPerson, bodyKPoints, 89);

KY_AT(KyAnimal, objectID, 0); KY_AT(KyAnimal, objectCls, 4); KY_AT(KyAnimal, hasBody, 8);
KY_AT(KyAnimal, hasFace, 9); KY_AT(KyAnimal, faceBox, 17); KY_AT(KyAnimal, bodyBox, 37);
KY_AT(KyAnimal, keyPoints, 65);

KY_AT(KyOtherObject, objectID, 0); KY_AT(KyOtherObject, objectCls, 4);
KY_AT(KyOtherObject, box, 8);

KY_AT(KyPersonAction, person, 0); KY_AT(KyPersonAction, clsNum, 345);
KY_AT(KyPersonAction, confList, 349); KY_AT(KyPersonAction, hasActionFace, 357);
KY_AT(KyAnimalAction, animal, 0); KY_AT(KyAnimalAction, clsNum, 393);
KY_AT(KyAnimalAction, confList, 397);
KY_AT(KySceneEntry, label, 0);

KY_AT(AlgoInput, isFrontCamera, 4); KY_AT(AlgoInput, angle, 5);
KY_AT(AlgoInput, exposureTime, 9); KY_AT(AlgoInput, luxIndex, 13);
KY_AT(AlgoInput, hostValue64, 17); KY_AT(AlgoInput, currentFrameTime, 25);
KY_AT(AlgoInput, frameTimeMs, 33); KY_AT(AlgoInput, hostValue32, 41);
KY_AT(AlgoInput, hostWord, 49); KY_AT(AlgoInput, thumbnail, 65);
KY_AT(AlgoInput, width, 81); KY_AT(AlgoInput, height, 85);
KY_AT(AlgoInput, object, 193); KY_AT(AlgoInput, object.personCnt, 193);
KY_AT(AlgoInput, object.animalCnt, 201); KY_AT(AlgoInput, object.otherCnt, 205);
KY_AT(AlgoInput, object.person, 209); KY_AT(AlgoInput, object.animal, 5259);
KY_AT(AlgoInput, object.other, 9189);
KY_AT(AlgoInput, isGyroMove, 10925); KY_AT(AlgoInput, clarity, 10926);
KY_AT(AlgoInput, symmetryScore, 10930);
KY_AT(AlgoInput, action, 11050); KY_AT(AlgoInput, action.isSport, 11050);
KY_AT(AlgoInput, action.count, 11059); KY_AT(AlgoInput, action.entry, 11063);
KY_AT(AlgoInput, animalAction, 15803); KY_AT(AlgoInput, animalAction.isAnimalSport, 15803);
KY_AT(AlgoInput, animalAction.count, 15812); KY_AT(AlgoInput, animalAction.entry, 15816);
KY_AT(AlgoInput, scene, 21471); KY_AT(AlgoInput, scene.cnt, 21471);
KY_AT(AlgoInput, scene.entry, 21475);

KY_AT(IntegrateInfo, isShutterLagFrame, 0); KY_AT(IntegrateInfo, keepShutterLagRef, 1);
KY_AT(IntegrateInfo, isFrontCamera, 2); KY_AT(IntegrateInfo, hostValue32, 3);
KY_AT(IntegrateInfo, hostWord, 7); KY_AT(IntegrateInfo, width, 15);
KY_AT(IntegrateInfo, height, 19); KY_AT(IntegrateInfo, exposureTime, 23);
KY_AT(IntegrateInfo, luxIndex, 27); KY_AT(IntegrateInfo, cleared, 31);
KY_AT(IntegrateInfo, dumpImage, 35); KY_AT(IntegrateInfo, hostValue64, 43);
KY_AT(IntegrateInfo, currentFrameTime, 51); KY_AT(IntegrateInfo, frameTimeMs, 59);
KY_AT(IntegrateInfo, aHash, 67);
KY_AT(IntegrateInfo, haveMainPeople, 771); KY_AT(IntegrateInfo, isSymmetric, 772);
KY_AT(IntegrateInfo, isGyroMove, 773); KY_AT(IntegrateInfo, isSport, 774);
KY_AT(IntegrateInfo, isAnimalSport, 775); KY_AT(IntegrateInfo, isActionPersonLegal, 776);
KY_AT(IntegrateInfo, isStaticPersonLegal, 777);
KY_AT(IntegrateInfo, isGPForParentChildLegal, 778);
KY_AT(IntegrateInfo, isGPForAnimalLegal, 779);
KY_AT(IntegrateInfo, isActionAnimalLegal, 780);
KY_AT(IntegrateInfo, isStaticAnimalLegal, 781); KY_AT(IntegrateInfo, sceneCls, 782);
KY_AT(IntegrateInfo, autoCls, 786); KY_AT(IntegrateInfo, assistCls, 790);
KY_AT(IntegrateInfo, isTypicalScene, 794);
KY_AT(IntegrateInfo, symmetryScore, 895); KY_AT(IntegrateInfo, clarity, 899);
KY_AT(IntegrateInfo, personCnt, 903); KY_AT(IntegrateInfo, mainPersonCnt, 907);
KY_AT(IntegrateInfo, validPersonCnt, 911); KY_AT(IntegrateInfo, validNoMainCnt, 915);
KY_AT(IntegrateInfo, noValidNoMainCnt, 919); KY_AT(IntegrateInfo, mainPersonID, 923);
KY_AT(IntegrateInfo, faceNum, 931); KY_AT(IntegrateInfo, mainFaceID, 935);
KY_AT(IntegrateInfo, animalCnt, 1031); KY_AT(IntegrateInfo, mainObjectCnt, 1035);
KY_AT(IntegrateInfo, validObjectCnt, 1039); KY_AT(IntegrateInfo, validNoMainObjectCnt, 1043);
KY_AT(IntegrateInfo, noValidNoMainObjectCnt, 1047);
KY_AT(IntegrateInfo, otherObjectCnt, 1159); KY_AT(IntegrateInfo, validOtherObjectCnt, 1163);
KY_AT(IntegrateInfo, maxObjectCls, 1287); KY_AT(IntegrateInfo, faceScore, 1291);
KY_AT(IntegrateInfo, faceClarity, 1295); KY_AT(IntegrateInfo, faceIntimacy, 1299);
KY_AT(IntegrateInfo, faceCloseness, 1303); KY_AT(IntegrateInfo, interestPointsDis, 1307);
KY_AT(IntegrateInfo, centerDis, 1311); KY_AT(IntegrateInfo, thirdLinesDis, 1315);
KY_AT(IntegrateInfo, diagonalLinesDis, 1319); KY_AT(IntegrateInfo, objectPosCloseness, 1323);
KY_AT(IntegrateInfo, stdMultiPersonMass, 1327); KY_AT(IntegrateInfo, peopleSpread, 1335);
KY_AT(IntegrateInfo, actionPersonCnt, 1407); KY_AT(IntegrateInfo, actionCls, 1411);
KY_AT(IntegrateInfo, actionScore, 1415); KY_AT(IntegrateInfo, actionFaceScore, 1419);
KY_AT(IntegrateInfo, actionClsNum, 1423); KY_AT(IntegrateInfo, confList, 1427);
KY_AT(IntegrateInfo, actionEntry, 1435); KY_AT(IntegrateInfo, actionAnimalCnt, 6055);
KY_AT(IntegrateInfo, actionAnimalScore, 6059); KY_AT(IntegrateInfo, actionAnimalClsNum, 6063);
KY_AT(IntegrateInfo, animalConfList, 6067);
KY_AT(ChooseResult, score, 0); KY_AT(ChooseResult, chooseCls, 4);

#undef KY_AT
#undef KY_LAYOUT_CHECK
#undef KY_LAYOUT_CHECK_CAT
#undef KY_LAYOUT_CHECK_CAT2

#endif /* KYVORA_KYVORA_H */
