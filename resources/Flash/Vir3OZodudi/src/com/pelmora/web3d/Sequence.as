package com.pelmora.web3d
{
	import flash.geom.Rectangle;

	/**
	 * One run of key frames: the root turn, or a branch that hangs on a key frame of the root
	 * and is entered by its trigger inside its active zone.
	 */
	public class Sequence
	{
		// The numbers of the data file's trigger types.
		public static const TRIGGER_TYPE_NONE:int = 0;
		public static const TRIGGER_TYPE_LEFT:int = 1;
		public static const TRIGGER_TYPE_RIGHT:int = 2;
		public static const TRIGGER_TYPE_UP:int = 3;
		public static const TRIGGER_TYPE_DOWN:int = 4;
		public static const TRIGGER_TYPE_CLICK:int = 5;

		public var name:String = "";
		public var isRoot:Boolean = false;
		public var parentKeyFrame:KeyFrame = null;
		public var keyFrames:Array = new Array();
		public var triggerType:int = TRIGGER_TYPE_NONE;
		/** In the coordinates of the small pictures. */
		public var activeZone:Rectangle = new Rectangle(0, 0, 0, 0);

		/** Sequences are created in the order of the sequence list; this keeps that order. */
		public var creationOrder:int;
		private static var created:int = 0;

		public function Sequence()
		{
			creationOrder = created++;
		}

		public static function triggerTypeOfName(name:String):int
		{
			switch (name)
			{
				case "left": return TRIGGER_TYPE_LEFT;
				case "right": return TRIGGER_TYPE_RIGHT;
				case "up": return TRIGGER_TYPE_UP;
				case "down": return TRIGGER_TYPE_DOWN;
				case "click": return TRIGGER_TYPE_CLICK;
			}
			return TRIGGER_TYPE_NONE;
		}

		/** The gesture that leaves the branch again: the opposite drag, or another click. */
		public static function reverseTrigger(triggerType:int):int
		{
			switch (triggerType)
			{
				case TRIGGER_TYPE_LEFT: return TRIGGER_TYPE_RIGHT;
				case TRIGGER_TYPE_RIGHT: return TRIGGER_TYPE_LEFT;
				case TRIGGER_TYPE_UP: return TRIGGER_TYPE_DOWN;
				case TRIGGER_TYPE_DOWN: return TRIGGER_TYPE_UP;
			}
			return triggerType;
		}

		public function indexOf(keyFrame:KeyFrame):int
		{
			return keyFrames.indexOf(keyFrame);
		}
	}
}
