        LWMPoly3Ex  4, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   1,   2,   0
      LWMPoint3   3,   4,   0
      LWMPoint3   5,   6,   0
      LWMPoint3   7,   8,   0
 


        LWMDataAreaEnd

